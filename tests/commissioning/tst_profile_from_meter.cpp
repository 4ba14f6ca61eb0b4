// A pass's bytes become the meter's settings: every register the profile
// carries, taken from a simulated meter's registers without a line between.
#include "commissioning/profile_from_meter.h"
#include "commissioning/profile_json.h"
#include "meter_model.h"
#include "sim_pass_readings.h"

#include <QTest>

// Runs a simulated meter's readings through the profile code and checks what comes out.
// simPassReadings turns a MeterModel into the PassReadings that a pass would give; profileFromPass
// makes a whole profile of them, settingsFromPass only the settings. One test follows settings
// with chosen values through to the JSON file and back, the other spoils the readings and expects
// an empty result.
class TestProfileFromMeter : public QObject {
    Q_OBJECT
  private slots:
    void everySettingFromItsRegister();
    void incompletePassGivesNothing();
};

void TestProfileFromMeter::everySettingFromItsRegister() {
    kv::sim::MeterConfig c;
    c.address = 247;
    c.baud = 9600;
    c.stopBits = 2;
    c.ctRatio = 2400;
    // 62500 tenths is a ratio of 6250. It also lies above 32767, so a register read as signed
    // would show.
    c.ptRatio1Tenths = 62500;
    c.ptRatio2 = 1.0f / 3.0f;
    c.wiringSetting = 3;
    c.scrollTime = 15;
    // Three codes only: the places after them are expected to read 0, as displayItems[3] shows
    // below.
    c.displayItems = {140, 0, 12};
    // Counter, interval, then the channels: 2 + 12 values for group 1 and 2 + 8 for group 2.
    c.lpSetup = {std::vector<int>{12, 60, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3},
                 std::vector<int>{1, 1, 2, 2, 2, 2, 2, 2, 2, 14}};
    c.serial = "SN-7";
    const kv::sim::MeterModel meter(c, {0, 1296086400});
    const QDateTime at(QDate(2026, 12, 18), QTime(20, 0, 0, 750), Qt::UTC);
    const auto p = kv::profileFromPass(kvtest::simPassReadings(meter), at, QStringLiteral("9.9"));
    QVERIFY(p);
    const kv::ProfileSettings& s = p->settings;
    QCOMPARE(s.address, std::uint16_t(247));
    QCOMPARE(s.baudCode, std::uint16_t(1));
    QCOMPARE(s.stopBits, std::uint16_t(2));
    QCOMPARE(s.ctRatio, std::uint16_t(2400));
    QCOMPARE(s.ptRatio1Tenths, std::uint16_t(62500));
    QCOMPARE(s.ptRatio2, 1.0f / 3.0f);
    QCOMPARE(s.wiring, std::uint16_t(3));
    QCOMPARE(s.scrollTime, std::uint16_t(15));
    QCOMPARE(s.displayItems[0], std::uint8_t(140));
    QCOMPARE(s.displayItems[2], std::uint8_t(12));
    QCOMPARE(s.displayItems[3], std::uint8_t(0));
    QCOMPARE(s.lpGroups[0],
             (kv::LpGroupSettings{12, 60, {14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3}}));
    QCOMPARE(s.lpGroups[1], (kv::LpGroupSettings{1, 1, {2, 2, 2, 2, 2, 2, 2, 14}}));
    QCOMPARE(p->meterSerial, QStringLiteral("SN-7"));
    QCOMPARE(p->toolVersion, QStringLiteral("9.9"));
    // Whole seconds, as the file keeps them: the profile equals its file.
    QCOMPARE(p->savedAt, QDateTime(QDate(2026, 12, 18), QTime(20, 0, 0), Qt::UTC));
    QCOMPARE(*kv::readProfile(kv::profileToJson(*p)).profile, *p);
}

void TestProfileFromMeter::incompletePassGivesNothing() {
    const kv::sim::MeterModel meter({}, {0, 1296086400});
    kv::PassReadings pass = kvtest::simPassReadings(meter);
    QVERIFY(kv::settingsFromPass(pass));
    pass.complete = false; // read 9 failed: PT ratio 2 unknown
    pass.ptRatio2.clear();
    QVERIFY(!kv::settingsFromPass(pass));
    pass = kvtest::simPassReadings(meter);
    // Two bytes are one 16-bit register. The completeness flag stays as simPassReadings set it, so
    // the short block itself has to be noticed.
    pass.pollBlock.chop(2);
    QVERIFY(!kv::settingsFromPass(pass));
}

QTEST_GUILESS_MAIN(TestProfileFromMeter)
#include "tst_profile_from_meter.moc"

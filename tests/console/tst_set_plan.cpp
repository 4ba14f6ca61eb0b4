// What set raises, the group blocks it completes from the meter, and the
// read-back comparison that decides exit code 5.
#include "console/set_plan.h"

#include <QTest>

using namespace kv::console;

namespace {

// The meter as the writes of `everything()` leave it.
kv::MeterValues agreeing() {
    // Each value here has a counterpart in everything(). Change one side alone and
    // agreeingMeterHasNoDifferences fails, as do the rows of differences(), which expect exactly
    // one line each.
    kv::MeterValues v;
    v.ctRatio = 100;
    v.ptRatio = 2.5;
    // The nearest single-precision value is one step higher, 3.4545454978942871. The row "pt2
    // rounded instead of truncated" puts that neighbour here and must be reported.
    v.ptRatio2 = 3.454545259475708; // 380 / 110 truncated to single precision
    // Two seconds after the written 08:30:00, with 1500 ms given as passed since the write, so a
    // small deviation has to count as agreeing.
    v.meterClock = QDateTime(QDate(2026, 6, 1), QTime(8, 30, 2));
    v.wiringSetting = 3;
    // The index counts from 0; the difference text names the same place position 5.
    v.displayItems[4] = 116;
    v.scrollTime = 7;
    // Index 0 belongs to group 1 and index 1 to group 2. The 6 and 15 at index 0 match the group1
    // argument.
    v.lpDataCounter = {6, 4};
    v.lpInterval = {15, 30};
    v.lpGroup1Channels = {1, 2, 3, 4, 5, 7, 9, 11, 6, 8, 10, 12};
    v.address = 20;
    v.baudCode = 1;
    v.stopBits = 2;
    return v;
}

SetExpectation everything() {
    SetExpectation e;
    SetArgs& s = e.set;
    s.ct = "100";
    s.pt = "2.5";
    s.pt2 = std::pair<QString, QString>{"380", "110"};
    s.time = QDateTime(QDate(2026, 6, 1), QTime(8, 30, 0));
    s.wiringIndex = 3;
    s.displayItems = {{4, "116"}};
    // An index into the list of choices, not a time: entry 4 is the 7 held in scrollTime. Likewise
    // baudIndex 0 is the meter's code 1, and stopBitsIndex 1 is 2 stop bits.
    s.scrollIndex = 4;
    s.group1 = QStringList{"6", "15"};
    s.address = "20";
    s.baudIndex = 0;
    s.stopBitsIndex = 1;
    // Only two texts are given, so the twelve channels come from the meter and the expected block
    // has 14 values.
    e.group1Texts = groupSettingTexts(*s.group1, agreeing(), 0);
    e.clockWritten = *s.time;
    e.msSinceClockWrite = 1500;
    // The writes as they went out: the read-back compares these.
    e.written[kv::PendingCommand::CT_Ratio] = kv::RegisterWrite{0x1022, {100}};
    // The register holds tenths: 2.5 goes out as 25.
    e.written[kv::PendingCommand::PT_Ratio] = kv::RegisterWrite{0x1021, {25}};
    // The ratio is kept as the bytes sent, so the comparison sees 3.45454526 and not the double
    // 3.4545454545.
    e.written[kv::PendingCommand::change_VT] =
        kv::ByteWrite{0x4492, kv::ptRatio2Bytes(380.0 / 110.0)};
    e.written[kv::PendingCommand::Modbus_Add] = kv::RegisterWrite{0x1000, {20}};
    return e;
}

} // namespace

// Qt Test runs differences() once for each row that differences_data() adds; the other slots run
// once.
class TstSetPlan : public QObject {
    Q_OBJECT
  private slots:
    void flagsFollowTheArguments();
    void groupBlockKeepsTheChannelsNotGiven();
    void agreeingMeterHasNoDifferences();
    void differences_data();
    void differences();
};

void TstSetPlan::flagsFollowTheArguments() {
    SetArgs s;
    s.timeNow = true;
    s.clearGroup2 = true;
    s.displayItems = {{0, "1"}};
    // The display item given above must not raise its flag here, although it is among the
    // arguments.
    const kv::PendingFlags f = setFlags(s, setInputs(s));
    QVERIFY(f.Flag_SetTime && f.Flag_Clr_G2_Data);
    // The display items go one a pass, raised by the caller.
    QVERIFY(!f.Flag_Display_Item && !f.Flag_Clr_G1_Data && !f.Flag_Clr_kWh && !f.Flag_CT_Ratio);
    const SetArgs all = everything().set;
    const kv::PendingFlags g = setFlags(all, setInputs(all));
    QVERIFY(g.Flag_Modbus_Add && g.Flag_Modbus_BaudRate && g.Flag_Change_StopBit &&
            g.Flag_CT_Ratio && g.Flag_PT_Ratio && g.Flag_change_VT && g.Flag_Scroll_Time &&
            g.Flag_ChangeWiring && g.Flag_SetTime);
    // A group's block is raised once the meter's channels complete it.
    QVERIFY(!g.Flag_LP_G1_Set && !g.Flag_LP_G2_Set && !g.Flag_Dis_MFGSerial);
    // The same arguments left this flag down above; adding the completed group inputs is what
    // raises it.
    QVERIFY(
        setFlags(all, setInputs(all) + groupInputs(0, everything().group1Texts)).Flag_LP_G1_Set);
    QVERIFY(!setFlags(SetArgs{}, {}).Flag_SetTime);
}

void TstSetPlan::groupBlockKeepsTheChannelsNotGiven() {
    kv::MeterValues v;
    v.lpGroup2Channels = {6, 12, 13, 14, 1, 2, 3, 4};
    // The first two texts are the counter and the interval, the rest are channels. 9 and 10
    // replace the leading 6 and 12, and 13, 14, 1, 2, 3, 4 stay in their places.
    QCOMPARE(groupSettingTexts({"8", "60", "9", "10"}, v, 1),
             (QStringList{"8", "60", "9", "10", "13", "14", "1", "2", "3", "4"}));
    // No channel is given: 2 texts plus the meter's 12 channels make 14.
    QCOMPARE(groupSettingTexts({"3", "1"}, agreeing(), 0).size(), 14);
}

void TstSetPlan::agreeingMeterHasNoDifferences() {
    const QStringList none = readBackDifferences(everything(), agreeing());
    QVERIFY2(none.isEmpty(), qPrintable(none.join(u'\n')));
}

void TstSetPlan::differences_data() {
    QTest::addColumn<std::function<void(kv::MeterValues&)>>("change");
    QTest::addColumn<QString>("line");
    using F = std::function<void(kv::MeterValues&)>;
    // F turns each lambda into the column's exact type, which Qt Test checks; a bare lambda has a
    // type of its own.
    QTest::newRow("ct") << F([](kv::MeterValues& v) { v.ctRatio = 5; })
                        << "CT Ratio Setting: wrote 100, the meter holds 5";
    QTest::newRow("ct not read") << F([](kv::MeterValues& v) {
        v.ctRatio.reset();
    }) << "CT Ratio Setting: wrote 100, the meter holds nothing (not read)";
    QTest::newRow("pt in tenths") << F([](kv::MeterValues& v) { v.ptRatio = 2.4; })
                                  << "PT Ratio 1 Setting: wrote 2.5, the meter holds 2.4";
    // The two values differ by one single-precision step. Nine significant digits tell them apart,
    // where six would print 3.45455 for both.
    QTest::newRow("pt2 rounded instead of truncated")
        << F([](kv::MeterValues& v) { v.ptRatio2 = 3.4545454978942871; })
        << "Change PT Ratio 2: wrote 3.45454526, the meter holds 3.4545455";
    QTest::newRow("clock 5 s off")
        << F([](kv::MeterValues& v) { v.meterClock = v.meterClock.addSecs(-5); })
        << "Time Setting: wrote 2026-06-01 08:30:00, the meter reads 2026-06-01 08:29:57";
    // An invalid QDateTime formats as an empty text, so the expected line ends in a space.
    QTest::newRow("clock invalid") << F([](kv::MeterValues& v) { v.meterClock = QDateTime(); })
                                   << "Time Setting: wrote 2026-06-01 08:30:00, the meter reads ";
    QTest::newRow("wiring") << F([](kv::MeterValues& v) { v.wiringSetting = 0; })
                            << "Wiring Setting: wrote 3P3W 2CT, the meter holds Auto";
    QTest::newRow("display item") << F([](kv::MeterValues& v) {
        v.displayItems[4] = 115;
    }) << "Display Item Setting: wrote 116 at position 5, the meter holds 115 at position 5";
    QTest::newRow("scroll") << F([](kv::MeterValues& v) { v.scrollTime = 3; })
                            << "Scroll Time Setting: wrote 7, the meter holds 3";
    // One changed value reports the whole block, since a group is written and compared as a unit.
    QTest::newRow("group channel")
        << F([](kv::MeterValues& v) { v.lpInterval[0] = 60; })
        << "Group1 Setting: wrote 6,15,1,2,3,4,5,7,9,11,6,8,10,12, the meter holds "
           "6,60,1,2,3,4,5,7,9,11,6,8,10,12";
    QTest::newRow("address") << F([](kv::MeterValues& v) { v.address = 15; })
                             << "Modbus address Setting: wrote 20, the meter holds 15";
    QTest::newRow("baud") << F([](kv::MeterValues& v) { v.baudCode = 2; })
                          << "Baud Rate Setting: wrote 9600, the meter holds 19200";
    // A code without a known rate is shown as the bare code.
    QTest::newRow("baud code unknown") << F([](kv::MeterValues& v) { v.baudCode = 7; })
                                       << "Baud Rate Setting: wrote 9600, the meter holds code 7";
    QTest::newRow("stop bits") << F([](kv::MeterValues& v) { v.stopBits = 1; })
                               << "Stop bit Setting: wrote 2, the meter holds 1";
}

void TstSetPlan::differences() {
    QFETCH(std::function<void(kv::MeterValues&)>, change);
    QFETCH(QString, line);
    kv::MeterValues v = agreeing();
    change(v);
    // Comparing the whole list also proves that the change caused no second line for another
    // setting.
    QCOMPARE(readBackDifferences(everything(), v), QStringList{line});
}

QTEST_GUILESS_MAIN(TstSetPlan)
#include "tst_set_plan.moc"

// Setting commands of the window reaching the simulated meter over a
// pseudo-terminal, and the poll passes showing their effect.
#include "fake_serial_port.h"
#include "form_controls.h"
#include "patience.h"
#include "sim_rig.h"
#include "ui/lockable_combo_box.h"

#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QTest>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using kvtest::control;
using kvtest::hex;
using kvtest::number;
using kvtest::SimRig;
using kvtest::WireEntry;
using kvtest::withCrc;

namespace {

// Index of the wire-log entry that carried `frame` from the tool, or -1.
qsizetype requestIndex(const std::vector<WireEntry>& wire, const QByteArray& frame) {
    for (std::size_t i = 0; i < wire.size(); ++i)
        if (wire[i].fromTool() && wire[i].bytes == frame) return qsizetype(i);
    return -1;
}

// The line speed of the pseudo-terminal the tool has open.
speed_t lineSpeed(const QString& device) {
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return B0;
    termios t{};
    const speed_t speed = tcgetattr(fd, &t) == 0 ? cfgetospeed(&t) : B0;
    ::close(fd);
    return speed;
}

} // namespace

class TestE2eSettings : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void ctRatioWrittenAndReadBack();
    void energiesCleared();
    void clockSetToThePc();
    void addressThenBaudRateFollowed();
};

void TestE2eSettings::init() {
    if (!SimRig::simAvailable()) QSKIP("the simulated meter has not been built");
}

void TestE2eSettings::ctRatioWrittenAndReadBack() {
    SimRig rig;
    QVERIFY(rig.start());
    kv::MainForm& f = *rig.form;
    QVERIFY(rig.goOnLine());
    QVERIFY(rig.waitPasses(2));
    QCOMPARE(control<QLineEdit>(f, "txt_CTRatio")->text(), QStringLiteral("1.0"));

    control<QComboBox>(f, "Combo_CT_Ratio")->setEditText(QStringLiteral("100"));
    f.Combo_CT_Ratio_Validate(); // as when the focus moves to the button
    control<QPushButton>(f, "Cmd_CT_Ratio")->click();
    const QByteArray write = hex("0F 10 10 22 00 01 02 00 64 FC 98");
    QTRY_VERIFY_WITH_TIMEOUT(rig.sentAnswered(write), kvtest::kPatienceMs);
    QVERIFY(rig.waitPasses(2));
    QCOMPARE(control<QLineEdit>(f, "txt_CTRatio")->text(), QStringLiteral("100.0"));
    // The meter scales its currents by the new ratio: about 5 A becomes 500 A.
    QVERIFY2(number(control<QLineEdit>(f, "txt_I_Result", 3)) > 400 &&
                 number(control<QLineEdit>(f, "txt_I_Result", 3)) < 700,
             qPrintable(control<QLineEdit>(f, "txt_I_Result", 3)->text()));
    QVERIFY(f.isOnLine());
    QVERIFY2(rig.messages.shown.empty(), qPrintable(rig.messages.texts().join(' ')));
}

void TestE2eSettings::energiesCleared() {
    SimRig rig;
    QVERIFY(rig.start());
    kv::MainForm& f = *rig.form;
    QVERIFY(rig.goOnLine());
    QVERIFY(rig.waitPasses(2));
    QVERIFY(number(control<QLineEdit>(f, "txt_kWh", 0)) > 1000);

    rig.messages.answer = true; // "YES"
    control<QPushButton>(f, "Command1")->click();
    QCOMPARE(rig.messages.texts(), QStringList{QStringLiteral("Clear all total kWh？")});
    QTRY_VERIFY_WITH_TIMEOUT(rig.sentAnswered(withCrc(hex("0F 10 10 12 00 01 02 00 55"))),
                             kvtest::kPatienceMs);
    QVERIFY(rig.waitPasses(2));
    // Every counter starts again from 0. Those that count (delivered kWh, lagging
    // kvarh and kVAh, totals and phases) have counted a few 1/4096 kWh steps at
    // most in the second or so since the clear; received kWh and leading kvarh
    // do not count at a lagging power factor.
    const int counting[] = {0, 2, 4, 5, 10, 15, 7, 12, 17, 9, 14, 19};
    const int still[] = {1, 3, 6, 11, 16, 8, 13, 18};
    for (const int i : counting)
        QVERIFY2(
            number(control<QLineEdit>(f, "txt_kWh", i)) >= 0 &&
                number(control<QLineEdit>(f, "txt_kWh", i)) < 0.01,
            qPrintable(QString::number(i) + ": " + control<QLineEdit>(f, "txt_kWh", i)->text()));
    for (const int i : still)
        QCOMPARE(control<QLineEdit>(f, "txt_kWh", i)->text(), QStringLiteral("0.0000000"));
    const double first = number(control<QLineEdit>(f, "txt_kWh", 0));
    // ... and counts on from there.
    QTRY_VERIFY_WITH_TIMEOUT(number(control<QLineEdit>(f, "txt_kWh", 0)) > first,
                             kvtest::kPatienceMs);
    QVERIFY(number(control<QLineEdit>(f, "txt_kWh", 0)) < 0.05);
    QVERIFY(f.isOnLine());
}

void TestE2eSettings::clockSetToThePc() {
    SimRig rig;
    QVERIFY(rig.start({"--clock-offset", "3600"}));
    kv::MainForm& f = *rig.form;
    QVERIFY(rig.goOnLine());
    QVERIFY(rig.waitPasses(2));
    const auto meterClock = [&] {
        return QDateTime::fromString(control<QLineEdit>(f, "Text5")->text(),
                                     QStringLiteral("yyyy/M/d  H:m:s"));
    };
    QVERIFY2(meterClock().isValid(), qPrintable(control<QLineEdit>(f, "Text5")->text()));
    QVERIFY(std::abs(QDateTime::currentDateTime().secsTo(meterClock()) - 3600) <= 5);

    control<QPushButton>(f, "Comm_SetTime")->click();
    const QByteArray head = hex("0F 10 10 23 00 07 0E");
    const auto clockWrite = [&] {
        for (const WireEntry& e : rig.wire())
            if (e.fromTool() && e.bytes.startsWith(head)) return e.bytes;
        return QByteArray();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!clockWrite().isEmpty(), kvtest::kPatienceMs);
    // The seven registers carry the PC's local time: year of the century,
    // month, day, hour, minute, second, weekday from Sunday = 0.
    const QByteArray w = clockWrite();
    QCOMPARE(w.size(), 7 + 14 + 2);
    const auto reg = [&](int i) {
        return int(std::uint8_t(w[7 + 2 * i])) << 8 | std::uint8_t(w[8 + 2 * i]);
    };
    const QDateTime sent(QDate(2000 + reg(0), reg(1), reg(2)), QTime(reg(3), reg(4), reg(5)));
    QVERIFY(sent.isValid());
    QVERIFY(std::abs(sent.secsTo(QDateTime::currentDateTime())) <= 5);
    QCOMPARE(reg(6), sent.date().dayOfWeek() % 7);

    QVERIFY(rig.waitPasses(2));
    QVERIFY2(std::abs(meterClock().secsTo(QDateTime::currentDateTime())) <= 5,
             qPrintable(control<QLineEdit>(f, "Text5")->text()));
    QVERIFY(f.isOnLine());
}

void TestE2eSettings::addressThenBaudRateFollowed() {
    SimRig rig;
    QVERIFY(rig.start());
    kv::MainForm& f = *rig.form;
    QVERIFY(rig.goOnLine());
    QVERIFY(rig.waitPasses(2));

    // Address 20, picked from the list: the request still goes to 15.
    control<QComboBox>(f, "Combo_Modbus_add")->setCurrentIndex(19);
    QCOMPARE(control<QComboBox>(f, "Combo_Modbus_add")->currentText(), QStringLiteral("20"));
    control<QPushButton>(f, "cmd_Test_Modbus")->click();
    const QByteArray addressWrite = withCrc(hex("0F 10 10 00 00 01 02 00 14"));
    QTRY_VERIFY_WITH_TIMEOUT(rig.sentAnswered(addressWrite), kvtest::kPatienceMs);
    QTRY_COMPARE_WITH_TIMEOUT(f.meterAddress(), std::uint16_t(20), kvtest::kPatienceMs);
    QCOMPARE(control<kv::LockableComboBox>(f, "Combo_Modbus_add_sel")->currentText(),
             QStringLiteral("20"));
    QString voltage = control<QLineEdit>(f, "txt_V_N", 0)->text();
    QVERIFY(rig.waitPasses(3));
    {
        const std::vector<WireEntry> wire = rig.wire();
        const qsizetype at = requestIndex(wire, addressWrite);
        QVERIFY(at >= 0);
        int after = 0;
        for (std::size_t i = std::size_t(at) + 1; i < wire.size(); ++i)
            if (wire[i].fromTool()) {
                QCOMPARE(int(std::uint8_t(wire[i].bytes[0])), 20);
                ++after;
            }
        QVERIFY(after >= 18);
    }
    QVERIFY(f.isOnLine());
    QVERIFY(control<QLineEdit>(f, "txt_V_N", 0)->text() != voltage);

    // 9600 baud: the request goes at 19200, then the port follows the meter.
    control<QComboBox>(f, "Combo_Modbus_BaudRate")->setCurrentIndex(0);
    control<QPushButton>(f, "Cmd_Modbus_BaudRate")->click();
    const QByteArray baudWrite = withCrc(hex("14 10 10 01 00 01 02 00 01"));
    QTRY_VERIFY_WITH_TIMEOUT(rig.sentAnswered(baudWrite), kvtest::kPatienceMs);
    QTRY_COMPARE_WITH_TIMEOUT(control<kv::LockableComboBox>(f, "Combo_BaudRate_Sel")->currentText(),
                              QStringLiteral("9600"), kvtest::kPatienceMs);
    QCOMPARE(lineSpeed(rig.sim.linkPath()), speed_t(B9600));
    voltage = control<QLineEdit>(f, "txt_V_N", 0)->text();
    QVERIFY(rig.waitPasses(3));
    {
        const std::vector<WireEntry> wire = rig.wire();
        const qsizetype at = requestIndex(wire, baudWrite);
        QVERIFY(at >= 0);
        // The write's own reply at 19200, then the meter's switch, then 9600.
        QVERIFY(std::size_t(at) + 1 < wire.size() && wire[std::size_t(at) + 1].toTool());
        bool meterAt9600 = false;
        int answered = 0;
        for (std::size_t i = std::size_t(at) + 2; i < wire.size(); ++i) {
            const WireEntry& e = wire[i];
            // The meter logs requests it could not understand at its own speed.
            QVERIFY2(!e.note.contains(QStringLiteral("not understood")), qPrintable(e.note));
            if (e.note.startsWith(QStringLiteral("line now 9600 baud"))) meterAt9600 = true;
            if (e.toTool()) {
                QVERIFY(meterAt9600);
                ++answered;
            }
        }
        QVERIFY(meterAt9600);
        QVERIFY(answered >= 18);
    }
    QVERIFY(f.isOnLine());
    QVERIFY(control<QLineEdit>(f, "txt_V_N", 0)->text() != voltage);
    QVERIFY2(rig.messages.shown.empty(), qPrintable(rig.messages.texts().join(' ')));
}

QTEST_MAIN(TestE2eSettings)
#include "tst_e2e_settings.moc"

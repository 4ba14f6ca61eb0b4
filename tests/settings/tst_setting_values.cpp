/*
 * Checks the pure functions that turn setting inputs into register writes or wire bytes, with no
 * serial port or link behind them. Encoders return an optional RegisterWrite, which flatten
 * reduces to one list of numbers so that a start register and its values can be compared together.
 * The remaining tests cover the byte order of the PT ratio 2 value, the decision whether a group
 * setting needs confirming, and what happens to the address list after an address change.
 */
#include "settings/setting_values.h"

#include <QtTest>

using namespace kv;

using Registers = QList<int>;
using Encoder = std::function<std::optional<RegisterWrite>()>;
// Makes the callable usable as a table column. Rows store the encoder call itself, so it runs in
// the test body and a failure is reported under its own row.
Q_DECLARE_METATYPE(Encoder)

namespace {
// "nothing sent" is an empty start register list.
Registers flatten(const std::optional<RegisterWrite>& w) {
    // The start register comes first, then the values. Comparing whole lists also catches a
    // missing or surplus value, and a refused write equals {}.
    Registers r;
    if (!w) return r;
    r << w->start;
    for (std::uint16_t v : w->values)
        r << v;
    return r;
}
} // namespace

class TestSettingValues : public QObject {
    Q_OBJECT
  private slots:
    void clock_data();
    void clock();
    void encoders_data();
    void encoders();
    void ptRatio2Bytes_data();
    void ptRatio2Bytes();
    void groupConfirmation_data();
    void groupConfirmation();
    void addressFollowUp_data();
    void addressFollowUp();
};

void TestSettingValues::clock_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<Registers>("expected"); // start register, then the 7 values

    // The year is sent without its century: 2011 gives 11, 2000 gives 0 and 1999 gives 99. The
    // last number is the weekday.
    QTest::newRow("Saturday 5 March 2011")
        << QDateTime(QDate(2011, 3, 5), QTime(14, 7, 9)) << Registers{4131, 11, 3, 5, 14, 7, 9, 6};
    // QDate numbers Sunday as 7, while the meter's register takes 0 for it; the other weekdays
    // keep Qt's numbers.
    QTest::newRow("Sunday is 0") << QDateTime(QDate(2011, 3, 6), QTime(0, 0, 0))
                                 << Registers{4131, 11, 3, 6, 0, 0, 0, 0};
    QTest::newRow("year 2000") << QDateTime(QDate(2000, 1, 1), QTime(23, 59, 59))
                               << Registers{4131, 0, 1, 1, 23, 59, 59, 6};
    QTest::newRow("year 1999 Friday") << QDateTime(QDate(1999, 12, 31), QTime(12, 30, 0))
                                      << Registers{4131, 99, 12, 31, 12, 30, 0, 5};
    QTest::newRow("invalid sends nothing") << QDateTime() << Registers{};
}

void TestSettingValues::clock() {
    QFETCH(QDateTime, now);
    QFETCH(Registers, expected);
    QCOMPARE(flatten(setTimeWrite(now)), expected);
}

void TestSettingValues::encoders_data() {
    QTest::addColumn<Encoder>("encode");
    QTest::addColumn<Registers>("expected");

    const auto row = [](const char* name, Encoder e, Registers r) {
        QTest::newRow(name) << e << r;
    };
    // The expected list is the start register followed by the value. Baud rate and stop bits send
    // the list position plus one, so -1 for no selection has to be refused or it would go out as
    // 0.
    row("baud 9600", [] { return baudRateWrite(0); }, {4097, 1});
    row("baud 19200", [] { return baudRateWrite(1); }, {4097, 2});
    row("baud none selected", [] { return baudRateWrite(-1); }, {});
    row("baud past list", [] { return baudRateWrite(2); }, {});
    row("stop bits 1", [] { return stopBitWrite(0); }, {4098, 1});
    row("stop bits 2", [] { return stopBitWrite(1); }, {4098, 2});
    row("stop bits none", [] { return stopBitWrite(-1); }, {});
    // Positions 0 to 12 stand for 3 to 15, that is, the position plus 3. Position 13 is the first
    // one refused.
    row("scroll 3", [] { return scrollTimeWrite(0); }, {4176, 3});
    row("scroll 15", [] { return scrollTimeWrite(12); }, {4176, 15});
    row("scroll past list", [] { return scrollTimeWrite(13); }, {});
    // Unlike the lists above, the wiring position is sent unchanged, so 0 is a valid value here.
    row("wiring Auto", [] { return wiringWrite(0); }, {4100, 0});
    row("wiring 3P4W", [] { return wiringWrite(5); }, {4100, 5});
    row("wiring past list", [] { return wiringWrite(6); }, {});
    // The position picks the register and the text gives its value: 4178 + 0 for the first
    // position, 4178 + 49 = 4227 for the last.
    row("display position 1", [] { return displayItemWrite("0", 0); }, {4178, 0});
    row("display position 50", [] { return displayItemWrite("139", 49); }, {4227, 139});
    // Position 51 would land in a register that is not a display item.
    row("display past position 50", [] { return displayItemWrite("139", 50); }, {});
    row("display none selected", [] { return displayItemWrite("139", -1); }, {});
    row("display item not a number", [] { return displayItemWrite("", 3); }, {});
    row("CT 100", [] { return ctRatioWrite("100"); }, {4130, 100});
    row("CT empty", [] { return ctRatioWrite(""); }, {});
    row("PT 0.1", [] { return ptRatioWrite("0.1"); }, {4129, 1});
    row("PT refused", [] { return ptRatioWrite("6250.5"); }, {});
    row("address 247", [] { return modbusAddressWrite("247"); }, {4096, 247});
    row("address refused", [] { return modbusAddressWrite("251"); }, {});
    // This encoder and the three clears take no input and so cannot refuse; they return a plain
    // write, wrapped here to match the optional that Encoder returns.
    row("serial display", [] { return std::optional(mfgSerialDisplayWrite()); }, {4177, 1});
    row("clear kWh", [] { return std::optional(clearKwhWrite()); }, {4114, 85});
    row("clear group 1", [] { return std::optional(clearGroup1Write()); }, {4147, 51});
    row("clear group 2", [] { return std::optional(clearGroup2Write()); }, {4162, 51});
    row("group 1 block",
        [] {
            return group1SettingWrite(
                {"8", "5", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "14"});
        },
        {4148, 8, 5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14});
    row("group 2 block",
        [] {
            return group2SettingWrite({"4", "15", "6", "12", "13", "14", "1", "2", "3", "4"});
        },
        {4163, 4, 15, 6, 12, 13, 14, 1, 2, 3, 4});
    // With nine texts instead of ten, the whole block is refused; sending fewer values would leave
    // the last register with its old content.
    row("group 2 short list",
        [] {
            return group2SettingWrite({"4", "15", "6", "12", "13", "14", "1", "2", "3"});
        },
        {});
    // The count is right here, but one unusable text also refuses the whole block.
    row("group 2 empty text",
        [] {
            return group2SettingWrite({"4", "15", "6", "12", "13", "14", "1", "2", "3", ""});
        },
        {});
    row("group 1 given group 2's list",
        [] {
            return group1SettingWrite({"4", "15", "6", "12", "13", "14", "1", "2", "3", "4"});
        },
        {});
}

void TestSettingValues::encoders() {
    QFETCH(Encoder, encode);
    QFETCH(Registers, expected);
    QCOMPARE(flatten(encode()), expected);
}

void TestSettingValues::ptRatio2Bytes_data() {
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QByteArray>("wire");

    // 380/110 is 0x405D1745 as a single truncated toward zero (rounding gives ..46).
    QTest::newRow("380/110") << 380.0 / 110.0 << QByteArray::fromHex("1745405D");
    QTest::newRow("50") << 50.0 << QByteArray::fromHex("00004248");
    // The nearest single to 0.1 is 0x3DCCCCCD; cutting off the extra bits gives 0x3DCCCCCC
    // instead.
    QTest::newRow("0.1 truncated") << 0.1 << QByteArray::fromHex("CCCC3DCC");
}

void TestSettingValues::ptRatio2Bytes() {
    QFETCH(double, ratio);
    QFETCH(QByteArray, wire);
    // The kv:: prefix is required: inside this class the plain name finds the test slot, not the
    // function under test.
    const FourBytes b = kv::ptRatio2Bytes(ratio);
    // The length is given explicitly because the data may contain zero bytes, as the row for 50
    // does.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(b.data()), 4), wire);
}

void TestSettingValues::groupConfirmation_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("reported");
    QTest::addColumn<bool>("ask");

    // Confirmation is skipped only when both texts are equal and not empty. Two empty texts still
    // ask, as nothing has been reported to compare with.
    QTest::newRow("unchanged") << "8"
                               << "8" << false;
    QTest::newRow("changed") << "6"
                             << "8" << true;
    QTest::newRow("nothing reported yet") << "8"
                                          << "" << true;
    QTest::newRow("both empty") << ""
                                << "" << true;
    QTest::newRow("compared as text") << "08"
                                      << "8" << true;
}

void TestSettingValues::groupConfirmation() {
    QFETCH(QString, chosen);
    QFETCH(QString, reported);
    QFETCH(bool, ask);
    QCOMPARE(groupSettingNeedsConfirmation(chosen, reported), ask);
}

void TestSettingValues::addressFollowUp_data() {
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("picked");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("append");
    QTest::addColumn<int>("select");

    QStringList standard; // the window's list "1" .. "247"
    // Address n sits at position n - 1, so the 247 entries fill positions 0 to 246 and an appended
    // entry lands at 247.
    for (int i = 1; i <= 247; ++i)
        standard << QString::number(i);
    QStringList withExtra = standard;
    withExtra << "100";

    // An empty append text means the list stays as it is, and select is the position afterwards.
    // Address 100 is appended even though position 99 already holds it, and the new entry is
    // selected.
    QTest::newRow("100 appended though present") << 100 << 99 << standard << "100" << 247;
    QTest::newRow("100 again appended") << 100 << 99 << withExtra << "100" << 248;
    QTest::newRow("61 appended") << 61 << -1 << standard << "61" << 247;
    QTest::newRow("15 picked at 14") << 15 << 14 << standard << QString() << 14;
    QTest::newRow("60 picked at 59") << 60 << 59 << standard << QString() << 59;
    QTest::newRow("20 typed") << 20 << -1 << standard << QString() << 19;
    // An address that is neither appended nor listed leaves no selection, shown as -1.
    QTest::newRow("20 typed, not listed") << 20 << -1 << QStringList{"1", "15"} << QString() << -1;
    // A picked position whose entry is another address must not redirect the tool.
    QTest::newRow("picked position off by list") << 15 << 3 << standard << QString() << 14;
}

void TestSettingValues::addressFollowUp() {
    QFETCH(int, address);
    QFETCH(int, picked);
    QFETCH(QStringList, entries);
    QFETCH(QString, append);
    QFETCH(int, select);
    // Qualified with kv:: since the test slot of the same name hides the free function.
    const AddressSelection s =
        kv::addressFollowUp(static_cast<std::uint16_t>(address), picked, entries);
    QCOMPARE(s.append, append);
    QCOMPARE(s.select, select);
}

QTEST_GUILESS_MAIN(TestSettingValues)
#include "tst_setting_values.moc"

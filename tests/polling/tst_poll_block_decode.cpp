/*
 * Checks how the poll block is decoded into the texts of the window's boxes, against literal
 * strings and byte offsets. Except for the size test, each test starts from an all-zero block of
 * full length, writes registers or floats where it needs them, decodes, and compares the result.
 * In the layout tests a slot holds its own byte offset, so a box tells where it was read from.
 * listOf and byName turn the fixed arrays into maps, which lets a data row pick a control by name.
 */
#include "polling/poll_block_decode.h"

#include "fake_serial_port.h"
#include "register_bytes.h"

#include <QHash>
#include <QMap>
#include <QTest>

using kv::kPollBlockBytes;
using kvtest::putFloat;
using kvtest::putRegister;

namespace {

// The full length matters, since the decoders return nothing for a shorter block. Tests overwrite
// parts of it with as many bytes as they replace, which keeps the length.
QByteArray zeroBlock() {
    return QByteArray(kPollBlockBytes, '\0');
}

// A control array's texts by the window's index.
using Shown = QMap<int, QString>;

// The keys are the window's own indices. QMap sorts by key, so firstKey() is the base of the array
// and values() come in index order; the layout tests rely on both.
template <int First, int Last> Shown listOf(const kv::TextArray<First, Last>& texts) {
    Shown out;
    for (int i = First; i <= Last; ++i)
        out.insert(i, texts(i));
    return out;
}

// Every measurement control array by name, texts in index order.
QHash<QString, Shown> byName(const kv::MeasurementTexts& t) {
    // The keys must match the control column of the data rows exactly, because QHash::value()
    // gives an empty map for a name that is not listed.
    return {{"txt_I_Result", listOf(t.txt_I_Result)},
            {"txt_W_Result", listOf(t.txt_W_Result)},
            {"txt_Var_Result", listOf(t.txt_Var_Result)},
            {"txt_VA_Result", listOf(t.txt_VA_Result)},
            {"txt_V_Angle", listOf(t.txt_V_Angle)},
            {"txt_I_Angle", listOf(t.txt_I_Angle)},
            {"txt_PF_Result", listOf(t.txt_PF_Result)},
            {"txt_V_N", listOf(t.txt_V_N)},
            {"txt_V_B", listOf(t.txt_V_B)},
            {"txt_kWh", listOf(t.txt_kWh)}};
}

// Covers the arrays of texts only. LP_Begin_Count holds numbers, and single boxes such as Text5
// are read directly by their tests.
QHash<QString, Shown> byName(const kv::ParameterTexts& t) {
    return {{"Text_LP_Data_Counter", listOf(t.Text_LP_Data_Counter)},
            {"Text_LP_interval", listOf(t.Text_LP_interval)},
            {"Text_LP_G1_Data", listOf(t.Text_LP_G1_Data)},
            {"Text_LP_G2_Data", listOf(t.Text_LP_G2_Data)},
            {"Text_Valid_int_num", listOf(t.Text_Valid_int_num)},
            {"Text_Max_int_num", listOf(t.Text_Max_int_num)}};
}

// The arrays keep the window's index bases.
static_assert(decltype(kv::MeasurementTexts::txt_I_Result)::first == 3);
static_assert(decltype(kv::MeasurementTexts::txt_PF_Result)::last == 6);
static_assert(decltype(kv::MeasurementTexts::txt_V_Angle)::last == 2);

} // namespace

class TestPollBlockDecode : public QObject {
    Q_OBJECT
  private slots:
    void measurementLayout_data();
    void measurementLayout();
    // Reuses the layout rows for their control names and decimals. firstByte is not fetched, since
    // on a zero block the offset makes no difference.
    void measurementsOfZeroBlock_data() { measurementLayout_data(); }
    void measurementsOfZeroBlock();
    void measurementExamples_data();
    void measurementExamples();

    void clockText_data();
    void clockText();
    void serialText_data();
    void serialText();
    void lpStatusLayout_data();
    void lpStatusLayout();
    void lpCountsAreUnsigned();
    void wiring_data();
    void wiring();
    void phasor_data();
    void phasor();
    void displayItems_data();
    void displayItems();
    void displayItemsOnlyWhenAsked();

    void shortBlocks_data();
    void shortBlocks();
};

// firstByte is the offset of an array's lowest index, and each further index lies 4 bytes on. PF
// starts at 436 with index 3, so index 6 lies at 448, the offset used by the exponent example
// further down.
void TestPollBlockDecode::measurementLayout_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("firstByte");
    QTest::addColumn<int>("decimals");
    QTest::newRow("currents") << "txt_I_Result" << 372 << 5;
    QTest::newRow("kW") << "txt_W_Result" << 388 << 7;
    QTest::newRow("kvar") << "txt_Var_Result" << 404 << 7;
    QTest::newRow("kVA") << "txt_VA_Result" << 420 << 7;
    QTest::newRow("PF") << "txt_PF_Result" << 436 << 5;
    QTest::newRow("voltage angles") << "txt_V_Angle" << 452 << 5;
    QTest::newRow("current angles") << "txt_I_Angle" << 464 << 5;
    QTest::newRow("phase voltages") << "txt_V_N" << 340 << 5;
    QTest::newRow("line voltages") << "txt_V_B" << 356 << 5;
    QTest::newRow("energy totals") << "txt_kWh" << 480 << 7;
}

// Each float slot of the block holds its own byte offset, so every box shows
// where it was taken from.
void TestPollBlockDecode::measurementLayout() {
    QFETCH(QString, control);
    QFETCH(int, firstByte);
    QFETCH(int, decimals);
    QByteArray block = zeroBlock();
    // Whole numbers of this size are exact in a float, so the expected text has only zeros after
    // the separator and can be compared as a string.
    for (int at = 340; at < 500; at += 4)
        putFloat(block, at, at);
    const auto t = kv::decodeMeasurements(block, u'.');
    QVERIFY(t);
    const Shown shown = byName(*t).value(control);
    // Without this check a misspelt control name would give an empty map, and the loop would pass
    // with nothing compared.
    QVERIFY(!shown.isEmpty());
    // For current box 5 the expected text is 372 + 4 * (5 - 3) = 380, shown as 380.00000.
    for (auto it = shown.cbegin(); it != shown.cend(); ++it)
        QCOMPARE(*it, QString::number(firstByte + 4 * (it.key() - shown.firstKey())) + u'.' +
                          QString(decimals, u'0'));
}

void TestPollBlockDecode::measurementsOfZeroBlock() {
    QFETCH(QString, control);
    QFETCH(int, decimals);
    const auto t = kv::decodeMeasurements(zeroBlock(), u'.');
    QVERIFY(t);
    for (const QString& text : byName(*t).value(control))
        QCOMPARE(text, QStringLiteral("0.") + QString(decimals, u'0'));
}

void TestPollBlockDecode::measurementExamples_data() {
    QTest::addColumn<int>("at");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("expected");
    // The low-order register comes first, so these bytes form the pattern 0x43668000, which is
    // 230.5.
    QTest::newRow("registers 4224/4225 = 0x8000/0x4366")
        << 340 << kvtest::hex("80 00 43 66") << "txt_V_N" << 0 << "230.50000";
    QTest::newRow("negative kW a")
        << 388 << kvtest::hex("00 00 BF C0") << "txt_W_Result" << 3 << "-1.5000000";
    // Only the sign bit is set, and the box must show plain zero without a minus sign.
    QTest::newRow("negative zero pattern")
        << 432 << kvtest::hex("00 00 80 00") << "txt_VA_Result" << 6 << "0.0000000";
    // The pattern 0x7F800000 is infinity in IEEE 754; the decoded value is 1 instead, so the box
    // still shows a number.
    QTest::newRow("exponent 255 shows 1")
        << 448 << kvtest::hex("00 00 7F 80") << "txt_PF_Result" << 6 << "1.00000";
}

void TestPollBlockDecode::measurementExamples() {
    QFETCH(int, at);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, control);
    QFETCH(int, index);
    QFETCH(QString, expected);
    QByteArray block = zeroBlock();
    block.replace(at, bytes.size(), bytes);
    const auto t = kv::decodeMeasurements(block, u'.');
    QVERIFY(t);
    // value() gives an empty string for a missing index, so checking the key first tells a wrong
    // index from a wrong text.
    QVERIFY(byName(*t).value(control).contains(index));
    QCOMPARE(byName(*t).value(control).value(index), expected);
}

void TestPollBlockDecode::clockText_data() {
    QTest::addColumn<QList<int>>("registers"); // holding 4131..4136
    QTest::addColumn<QString>("expected");
    // The parts have no leading zeros, and two blanks separate date and time.
    QTest::newRow("27 Jan 2011 09:05:03") << QList<int>{11, 1, 27, 9, 5, 3} << "2011/1/27  9:5:3";
    // The low bytes alone count: 0x0B is 11, 0x0C is 12, 0x1F is 31, 0x17 is 23 and 0x3B is 59.
    QTest::newRow("high bytes ignored")
        << QList<int>{0x0B0B, 0xFF0C, 0x011F, 0x8017, 0x023B, 0x053B} << "2011/12/31  23:59:59";
    // The text is not checked as a date: the year is 2000 + 255, and month 0 and day 0 appear as
    // they are.
    QTest::newRow("any byte value") << QList<int>{255, 0, 0, 0, 0, 0} << "2255/0/0  0:0:0";
}

void TestPollBlockDecode::clockText() {
    QFETCH(QList<int>, registers);
    QFETCH(QString, expected);
    QByteArray block = zeroBlock();
    // Holding register r lies at byte 2 * (r - 4096), so the clock takes bytes 70 to 81.
    for (int i = 0; i < registers.size(); ++i)
        putRegister(block, 2 * (4131 + i - 4096), static_cast<std::uint16_t>(registers[i]));
    const auto t = kv::decodeParameters(block, false);
    QVERIFY(t);
    QCOMPARE(t->Text5, expected);
}

// The serial number has the 16 bytes from 324 to 339, directly before the first float at 340.
void TestPollBlockDecode::serialText_data() {
    QTest::addColumn<QByteArray>("bytes"); // input 4108..4115
    QTest::addColumn<QString>("expected");
    QTest::newRow("all 16 characters") << QByteArray("KV4870-000123456") << "KV4870-000123456";
    // The length is passed because QByteArray would otherwise end the literal at its embedded NUL.
    QTest::newRow("NUL ends the text") << QByteArray("AB\0CDEFGHIJKLMNO", 16) << "AB";
    QTest::newRow("empty") << QByteArray(16, '\0') << "";
    // The byte 0xC4 becomes the character U+00C4 and is not taken as the start of a UTF-8
    // sequence.
    QTest::newRow("8-bit character") << QByteArray("\xC4Z\0", 3) << QString::fromUtf8("\u00C4Z");
}

void TestPollBlockDecode::serialText() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QByteArray block = zeroBlock();
    block.replace(324, bytes.size(), bytes);
    const auto t = kv::decodeParameters(block, false);
    QVERIFY(t);
    QCOMPARE(t->Text3, expected);
}

void TestPollBlockDecode::lpStatusLayout_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QList<int>>("registers");
    // The holding registers from 4096 on start at byte 0, and the input registers from 4480 on
    // start at byte 520. So 4150 lies at 108 and 4496 at 552.
    auto holding = [](int r) { return 2 * (r - 4096); };
    auto input = [](int r) { return 520 + 2 * (r - 4480); };
    QList<int> g1, g2;
    // Group 1 has twelve items at 4150 to 4161 and group 2 has eight at 4165 to 4172. The two
    // registers before each run are the group's data counter and interval.
    for (int i = 0; i < 12; ++i)
        g1 << holding(4150 + i);
    for (int i = 0; i < 8; ++i)
        g2 << holding(4165 + i);
    QTest::newRow("data counters")
        << "Text_LP_Data_Counter" << QList<int>{holding(4148), holding(4163)};
    QTest::newRow("intervals") << "Text_LP_interval" << QList<int>{holding(4149), holding(4164)};
    QTest::newRow("group 1 items") << "Text_LP_G1_Data" << g1;
    QTest::newRow("group 2 items") << "Text_LP_G2_Data" << g2;
    QTest::newRow("valid intervals")
        << "Text_Valid_int_num" << QList<int>{input(4496), input(4497)};
    QTest::newRow("capacities") << "Text_Max_int_num" << QList<int>{input(4498), input(4499)};
}

// Every status register holds its own byte offset; each box must show the
// offset of its register.
void TestPollBlockDecode::lpStatusLayout() {
    QFETCH(QString, control);
    QFETCH(QList<int>, registers);
    QByteArray block = zeroBlock();
    // Register 4162, between the groups, is filled as well although no box shows it. A last group
    // 1 item read one register too far would therefore show 132 instead of 130.
    for (int hi = 104; hi < 154; hi += 2)
        putRegister(block, hi, static_cast<std::uint16_t>(hi));
    for (int hi = 552; hi < 564; hi += 2)
        putRegister(block, hi, static_cast<std::uint16_t>(hi));
    const auto t = kv::decodeParameters(block, false);
    QVERIFY(t);
    QStringList expected;
    for (int hi : registers)
        expected << QString::number(hi);
    // values() follows the index order, so the registers of a data row must be listed in that
    // order too.
    QCOMPARE(byName(*t).value(control).values(), expected);
    QCOMPARE(t->LP_Begin_Count[0], 560.0);
    QCOMPARE(t->LP_Begin_Count[1], 562.0);
}

void TestPollBlockDecode::lpCountsAreUnsigned() {
    QByteArray block = zeroBlock();
    // Both bytes count here, high byte first: 0x0102 is 258, while swapped bytes would give 513.
    putRegister(block, 2 * (4148 - 4096), 0x0102);
    putRegister(block, 552, 0xFFFF);
    // Read as a signed 16-bit number this would be -32767.
    putRegister(block, 562, 0x8001);
    const auto t = kv::decodeParameters(block, false);
    QVERIFY(t);
    QCOMPARE(t->Text_LP_Data_Counter(0), "258");
    QCOMPARE(t->Text_Valid_int_num(0), "65535");
    QCOMPARE(t->LP_Begin_Count[1], 32769.0);
}

void TestPollBlockDecode::wiring_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("boxAfter"); // the box showed "3P4W" before
    QTest::newRow("0") << 0 << "none";
    QTest::newRow("1") << 1 << "1P2W";
    QTest::newRow("2") << 2 << "1P3W";
    QTest::newRow("3, two blanks") << 3 << "3P3W  2CT";
    QTest::newRow("4, two blanks") << 4 << "3P3W  3CT";
    QTest::newRow("5") << 5 << "3P4W";
    QTest::newRow("6 leaves the box") << 6 << "3P4W";
    QTest::newRow("9 after 5 leaves the box") << 9 << "3P4W";
    QTest::newRow("255 leaves the box") << 255 << "3P4W";
}

void TestPollBlockDecode::wiring() {
    QFETCH(int, code);
    QFETCH(QString, boxAfter);
    QByteArray block = zeroBlock();
    // The high byte is itself a known wiring code, so reading the wrong byte would give 3P4W for
    // code 0 instead of none.
    putRegister(block, 476, static_cast<std::uint16_t>(0x0500 | code)); // high byte ignored
    const auto t = kv::decodeParameters(block, false);
    QVERIFY(t);
    QString box = QStringLiteral("3P4W");
    // An unknown code leaves the optional empty, which means that the box keeps its earlier text.
    // These lines play the part of the box.
    if (t->txt_Wiring) box = *t->txt_Wiring;
    QCOMPARE(box, boxAfter);
}

void TestPollBlockDecode::phasor_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("expected");
    QTest::newRow("0") << 0 << "error";
    QTest::newRow("1") << 1 << "ABC";
    QTest::newRow("2") << 2 << "CBA";
    // An unknown code replaces the text with an error here, whereas an unknown wiring code leaves
    // its box alone.
    QTest::newRow("3") << 3 << "error";
    QTest::newRow("high byte set on 1") << 0x0101 << "ABC";
}

void TestPollBlockDecode::phasor() {
    QFETCH(int, code);
    QFETCH(QString, expected);
    QByteArray block = zeroBlock();
    putRegister(block, 478, static_cast<std::uint16_t>(code));
    const auto t = kv::decodeParameters(block, false);
    QVERIFY(t);
    QCOMPARE(t->txt_Phasor, expected);
}

void TestPollBlockDecode::displayItems_data() {
    QTest::addColumn<QList<int>>("registers"); // holding 4178.., from position 1
    QTest::addColumn<QString>("expected");
    const QString header = QStringLiteral("Display Item  : \r\n");
    // The number in front is the position in the register list, not a running count. Codes 0 and
    // 200 have no name, so positions 2 and 4 are left out and the second line starts with 3.
    QTest::newRow("101, 0, 3, 200")
        << QList<int>{101, 0, 3, 200} << header + "1 : Vln_a(101)\r\n3 : Date(3)\r\n";
    // Positions not set below hold 0 and give no line. The codes sit on both sides of the limits:
    // 12 has a name and 13 has none, 141 has one and 142 has none. Index 20 is position 21.
    QList<int> edges(50, 0);
    edges[0] = 0x0101; // high byte ignored: code 1
    edges[11] = 12;
    edges[12] = 13;  // no name
    edges[13] = 100; // no name
    edges[14] = 142; // no name
    edges[20] = 141;
    edges[49] = 112; // the last position
    QTest::newRow("edges of the name table")
        << edges
        << header + "1 : Meter ID 1(1)\r\n12 : Modbus Stop Bit(12)\r\n21 : Demand - kW(141)\r\n"
                    "50 : I_avg(112)\r\n";
    // With no named item the header line still appears, so the result is a text and not an empty
    // optional.
    QTest::newRow("nothing named") << QList<int>{} << header;
}

void TestPollBlockDecode::displayItems() {
    QFETCH(QList<int>, registers);
    QFETCH(QString, expected);
    QByteArray block = zeroBlock();
    for (int p = 0; p < registers.size(); ++p)
        putRegister(block, 2 * (4178 + p - 4096), static_cast<std::uint16_t>(registers[p]));
    // Positions 1 to 50 are registers 4178 to 4227. This one holds a code that has a name, so a
    // loop running one step too far would add a line for position 51.
    putRegister(block, 2 * (4228 - 4096), 101); // just past position 50
    const auto t = kv::decodeParameters(block, true);
    QVERIFY(t);
    // Comparing the optionals themselves makes a missing list a plain mismatch, with no need to
    // look inside an empty one.
    QCOMPARE(t->txt_Display_Item, std::optional<QString>(expected));
}

void TestPollBlockDecode::displayItemsOnlyWhenAsked() {
    QByteArray block = zeroBlock();
    // Code 101 has a name, so the missing list can only come from the false flag and not from a
    // lack of items.
    putRegister(block, 2 * (4178 - 4096), 101);
    const auto t = kv::decodeParameters(block, false);
    QVERIFY(t);
    QVERIFY(!t->txt_Display_Item);
}

void TestPollBlockDecode::shortBlocks_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("decoded");
    QTest::newRow("empty") << 0 << false;
    // The measurement slots tested above all lie within these 520 bytes, yet decodeMeasurements
    // must refuse the block too: a block is decoded whole or not at all.
    QTest::newRow("reads 1 to 4 only") << 520 << false;
    QTest::newRow("one byte short") << 563 << false;
    QTest::newRow("complete") << 564 << true;
}

void TestPollBlockDecode::shortBlocks() {
    QFETCH(int, size);
    QFETCH(bool, decoded);
    const QByteArray block(size, '\x7F');
    QCOMPARE(kv::decodeMeasurements(block, u'.').has_value(), decoded);
    QCOMPARE(kv::decodeParameters(block, true).has_value(), decoded);
    QCOMPARE(kv::displayItemListText(block).has_value(), decoded);
    QCOMPARE(kv::decodePollBlock(block, true, u'.').has_value(), decoded);
}

// The tests need no event loop, so they run without an application object. The class is declared
// in this source file, so the moc output has to be included after it.
QTEST_APPLESS_MAIN(TestPollBlockDecode)
#include "tst_poll_block_decode.moc"

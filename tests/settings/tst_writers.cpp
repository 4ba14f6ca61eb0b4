/*
 * Calls the individual Write_ functions directly, one for each setting, and compares the frame
 * that reaches a fake serial port with the expected bytes. Each row stores a small lambda holding
 * the inputs, and the test body runs it against a fresh EchoMeter, so no state passes from one row
 * to the next. Refused inputs must leave both the port and the link's status untouched. A separate
 * test checks the address that Write_Modbus_Add returns when the meter answers, when it stays
 * silent and when the text is refused.
 */
#include "settings/writers.h"

#include "fake_serial_port.h"

#include <QtTest>

using namespace kv;
using kvtest::hex;
using kvtest::withCrc;

// A writer as the poll pass calls it, with the inputs the window would read.
using Writer = std::function<void(ModbusLink&, const std::uint16_t&)>;
// Lets a table column hold the callable. A Writer returns nothing, so the address that
// Write_Modbus_Add returns is dropped in the table rows and tested separately.
Q_DECLARE_METATYPE(Writer)

namespace {
// A meter on line that echoes every write after 20 ms.
struct EchoMeter {
    // The declaration order is the construction order: the pump and the port need the clock, and
    // the link needs all of the members above it.
    kvtest::VirtualClock clock;
    kvtest::VirtualPump pump{clock};
    kvtest::FakeSerialPort port{clock};
    bool onLine = true;
    ModbusLink link{port, clock, pump, onLine, {}};

    EchoMeter() {
        port.setPortOpen(true);
        // Building the reply from the request makes one responder fit every writer, whatever
        // register or block length it uses.
        port.responder = [](const QByteArray& request) {
            return std::vector<kvtest::FakeSerialPort::Chunk>{{20, kvtest::writeReply(request)}};
        };
    }
};

const QStringList kGroup1Texts{"8", "5", "1", "2", "3",  "4",  "5",
                               "6", "7", "8", "9", "10", "11", "14"};
const QStringList kGroup2Texts{"4", "15", "6", "12", "13", "14", "1", "2", "3", "4"};
} // namespace

class TestWriters : public QObject {
    Q_OBJECT
  private slots:
    void onTheWire_data();
    void onTheWire();
    void newAddressForFollowUp();
};

void TestWriters::onTheWire_data() {
    QTest::addColumn<Writer>("write");
    QTest::addColumn<int>("address");
    QTest::addColumn<QByteArray>("frame"); // empty: nothing may be sent

    // Slave 15 is the default, which is why nearly all expected frames begin with 0F. The generic
    // lambdas in the rows become a Writer when passed here.
    const auto row = [](const char* name, Writer w, QByteArray frame, int address = 15) {
        QTest::newRow(name) << w << address << frame;
    };
    const auto none = QByteArray();

    // The CT ratio frame in full, CRC included, as the meter must see it.
    row(
        "CT 100", [](auto& l, auto& a) { Write_CT_Ratio(l, a, "100"); },
        hex("0F 10 10 22 00 01 02 00 64 FC 98"));
    row(
        "CT empty", [](auto& l, auto& a) { Write_CT_Ratio(l, a, ""); }, none);
    row(
        "CT edited to abc after the press", [](auto& l, auto& a) { Write_CT_Ratio(l, a, "abc"); },
        none);
    // The ratio travels in tenths: 2.5 becomes 25 = 0x19.
    row(
        "PT 2.5", [](auto& l, auto& a) { Write_PT_Ratio(l, a, "2.5"); },
        withCrc(hex("0F 10 10 21 00 01 02 00 19")));
    // 62500 tenths is 0xF424, above the signed 16-bit range, so the value must stay unsigned all
    // the way to the frame.
    row(
        "PT 6250 at slave 1", [](auto& l, auto& a) { Write_PT_Ratio(l, a, "6250"); },
        withCrc(hex("01 10 10 21 00 01 02 F4 24")), 1);
    row(
        "PT empty", [](auto& l, auto& a) { Write_PT_Ratio(l, a, ""); }, none);
    // 380/110 = 0x405D1745 (truncated), sent as bytes 2, 3, 0, 1.
    row(
        "PT2 380/110", [](auto& l, auto& a) { Write_change_VT(l, a, "380", "110"); },
        withCrc(hex("0F 10 44 92 00 02 04 17 45 40 5D")));
    row(
        "PT2 secondary empty", [](auto& l, auto& a) { Write_change_VT(l, a, "380", ""); }, none);
    row(
        "PT2 secondary 0", [](auto& l, auto& a) { Write_change_VT(l, a, "380", "0"); }, none);
    row(
        "PT2 not numbers", [](auto& l, auto& a) { Write_change_VT(l, a, "380V", "110"); }, none);
    // The zero-based position 49 is added to the first display register: 0x1052 + 49 = 0x1083. The
    // text "139" becomes the value 0x8B.
    row(
        "display position 50 item 139",
        [](auto& l, auto& a) { Write_Display_Item(l, a, "139", 49); },
        withCrc(hex("0F 10 10 83 00 01 02 00 8B")));
    // The first position past the end; a write here would reach a register beyond the display
    // items.
    row(
        "display position 51", [](auto& l, auto& a) { Write_Display_Item(l, a, "139", 50); }, none);
    row(
        "time Saturday 5 March 2011 14:07:09",
        [](auto& l, auto& a) {
            Write_SetTime(l, a, QDateTime(QDate(2011, 3, 5), QTime(14, 7, 9)));
        },
        withCrc(hex("0F 10 10 23 00 07 0E 00 0B 00 03 00 05 00 0E 00 07 00 09 00 06")));
    // The new address 0x64 is only data here; the frame is still addressed to 0F, the one the
    // meter answers to until it has taken the change.
    row(
        "address 100 goes to the old slave",
        [](auto& l, auto& a) { Write_Modbus_Add(l, a, "100"); },
        withCrc(hex("0F 10 10 00 00 01 02 00 64")));
    row(
        "address refused", [](auto& l, auto& a) { Write_Modbus_Add(l, a, "0"); }, none);
    row(
        "baud 19200", [](auto& l, auto& a) { Write_Modbus_BaudRate(l, a, 1); },
        withCrc(hex("0F 10 10 01 00 01 02 00 02")));
    row(
        "baud none selected", [](auto& l, auto& a) { Write_Modbus_BaudRate(l, a, -1); }, none);
    row(
        "stop bits 2", [](auto& l, auto& a) { Write_Change_StopBit(l, a, 1); },
        withCrc(hex("0F 10 10 02 00 01 02 00 02")));
    // The list begins at 3, so position 12 sends 15 = 0x0F.
    row(
        "scroll 15", [](auto& l, auto& a) { Write_Scroll_Time(l, a, 12); },
        withCrc(hex("0F 10 10 50 00 01 02 00 0F")));
    row(
        "wiring 3P4W", [](auto& l, auto& a) { Write_ChangeWiring(l, a, 5); },
        withCrc(hex("0F 10 10 04 00 01 02 00 05")));
    row(
        "serial display", [](auto& l, auto& a) { Write_Dis_MFGSerial(l, a); },
        withCrc(hex("0F 10 10 51 00 01 02 00 01")));
    // The clears send a fixed value: 0x55 for kWh, 0x33 for either group. No input is read, so
    // these writers have nothing to refuse.
    row(
        "clear kWh", [](auto& l, auto& a) { Write_Clr_kWh(l, a); },
        withCrc(hex("0F 10 10 12 00 01 02 00 55")));
    row(
        "clear group 1", [](auto& l, auto& a) { Write_Clr_G1_Data(l, a); },
        withCrc(hex("0F 10 10 33 00 01 02 00 33")));
    row(
        "clear group 2", [](auto& l, auto& a) { Write_Clr_G2_Data(l, a); },
        withCrc(hex("0F 10 10 42 00 01 02 00 33")));
    // 0x0E registers and 0x1C data bytes announce 14 values, which go out in a single frame.
    row(
        "group 1 block", [](auto& l, auto& a) { Write_LP_G1_Set(l, a, kGroup1Texts); },
        withCrc(hex("0F 10 10 34 00 0E 1C 00 08 00 05 00 01 00 02 00 03 00 04 00 05 00 06"
                    " 00 07 00 08 00 09 00 0A 00 0B 00 0E")));
    row(
        "group 2 block", [](auto& l, auto& a) { Write_LP_G2_Set(l, a, kGroup2Texts); },
        withCrc(hex("0F 10 10 43 00 0A 14 00 04 00 0F 00 06 00 0C 00 0D 00 0E 00 01 00 02"
                    " 00 03 00 04")));
    // A direct call with 14 texts where 10 are needed sends nothing, not even the first 10.
    row(
        "group 2 given group 1's texts",
        [](auto& l, auto& a) { Write_LP_G2_Set(l, a, kGroup1Texts); }, none);
}

void TestWriters::onTheWire() {
    QFETCH(Writer, write);
    QFETCH(int, address);
    QFETCH(QByteArray, frame);

    EchoMeter meter;
    const std::uint16_t meterAddress = static_cast<std::uint16_t>(address);
    meter.link.Comm_OK = false; // a write sets it; a skipped write leaves it
    // Virtual time lets the 20 ms reply delay pass without a real wait, and the call returns once
    // the exchange is over.
    write(meter.link, meterAddress);

    if (frame.isEmpty()) {
        QVERIFY(meter.port.sent.empty());
        QVERIFY(!meter.link.Comm_OK);
        return;
    }
    // A second frame would mean that the link had rejected the echo and tried again.
    QCOMPARE(meter.port.sent.size(), std::size_t(1));
    QCOMPARE(meter.port.sent.front().frame.toHex(' '), frame.toHex(' '));
    QVERIFY(meter.link.Comm_OK); // the echo was accepted
    QVERIFY(!meter.link.Comm_Busy);
}

// The window switches its own address after the write whatever its outcome,
// so the new address comes back also when the meter never answers.
void TestWriters::newAddressForFollowUp() {
    EchoMeter meter;
    const std::uint16_t meterAddress = 15;
    // Surrounding spaces are ignored, and the returned number is the one that was encoded.
    QCOMPARE(Write_Modbus_Add(meter.link, meterAddress, " 100 "),
             std::optional<std::uint16_t>(100));
    QVERIFY(meter.link.Comm_OK);

    meter.port.responder = nullptr; // silent meter: five attempts, then the failure
    QCOMPARE(Write_Modbus_Add(meter.link, meterAddress, "20"), std::optional<std::uint16_t>(20));
    QVERIFY(!meter.link.Comm_OK);
    // One frame from the first write plus all attempts of the second. Using the link's own
    // constant keeps the test right if the number of attempts changes.
    QCOMPARE(meter.port.sent.size(), std::size_t(1 + ModbusLink::kAttempts));

    const std::size_t before = meter.port.sent.size();
    // A fraction is no address: the result is empty, and the unchanged frame count shows that not
    // even one attempt was made.
    QCOMPARE(Write_Modbus_Add(meter.link, meterAddress, "12.5"), std::nullopt);
    QCOMPARE(meter.port.sent.size(), before);
}

QTEST_GUILESS_MAIN(TestWriters)
#include "tst_writers.moc"

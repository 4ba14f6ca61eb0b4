/*
 * Checks the pure frame functions against complete byte strings, without a port or a clock: the
 * CRC first, then the requests built with it, then the judging of replies. Requests are compared
 * as whole frames, CRC included, so a wrong field order or byte order shows up in the hex text of
 * the failure. The reply tests fix what is checked and in which order, and what is left for the
 * caller to check.
 */
#include "fake_serial_port.h"
#include "modbus/crc.h"
#include "modbus/frames.h"

#include <QTest>

using kvtest::hex;

class TestFrames : public QObject {
    Q_OBJECT
  private slots:
    void tables();
    void checkString();
    void readRequests_data();
    void readRequests();
    void replyLengths_data();
    void replyLengths();
    void writeRequests_data();
    void writeRequests();
    void writeBytesRequest();
    void replies_data();
    void replies();
    void readdress();
    void exceptionReplies_data();
    void exceptionReplies();
};

void TestFrames::tables() {
    const std::array<std::uint8_t, 8> hi{0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41};
    const std::array<std::uint8_t, 8> lo{0x00, 0xC0, 0xC1, 0x01, 0xC3, 0x03, 0x02, 0xC2};
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(kv::auchCRCHi[i], hi[i]);
        QCOMPARE(kv::auchCRCLo[i], lo[i]);
    }
    // The last entry, with the first eight above, samples both ends of the 256-entry tables.
    QCOMPARE(kv::auchCRCHi[255], 0x40);
    QCOMPARE(kv::auchCRCLo[255], 0x40);
}

void TestFrames::checkString() {
    QCOMPARE(kv::crc16("123456789", 9), 0x4B37);
    kv::Crc crc;
    crc.update("123456789", 9);
    // The names do not follow the numeric value: uchCRCHi holds the low byte of 0x4B37. On the
    // wire the check bytes are therefore 37 4B.
    QCOMPARE(crc.uchCRCHi, 0x37); // sent first
    QCOMPARE(crc.uchCRCLo, 0x4B);
}

void TestFrames::readRequests_data() {
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("fc");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("1 reg at 0") << 1 << 3 << 0 << 1 << hex("01 03 00 00 00 01 84 0A");
    // Start and quantity go high byte first, 0x1000 as 10 00 and 100 as 00 64, but the CRC goes
    // low byte first.
    QTest::newRow("poll read 1") << 1 << 3 << 0x1000 << 100 << hex("01 03 10 00 00 64 40 E1");
    QTest::newRow("frequency fc4") << 1 << 4 << 0x107E << 2 << hex("01 04 10 7E 00 02 15 13");
}

void TestFrames::readRequests() {
    QFETCH(int, address);
    QFETCH(int, fc);
    QFETCH(int, start);
    QFETCH(int, quantity);
    QFETCH(QByteArray, frame);
    kv::Crc crc;
    QCOMPARE(kv::buildReadRequest(address, fc, start, quantity, crc).toHex(' '), frame.toHex(' '));
}

// The reply a read expects: address, function code, byte count, the data
// bytes and the CRC.
void TestFrames::replyLengths_data() {
    QTest::addColumn<int>("quantity");
    QTest::addColumn<int>("length");
    // Three bytes before the data, two per register and two of CRC: 5 + 2 * 1 = 7. For 125
    // registers that is 255, with a byte count of 250 that still fits its single byte.
    QTest::newRow("1 register") << 1 << 7;
    QTest::newRow("2 registers") << 2 << 9;
    QTest::newRow("poll read 1, 100 registers") << 100 << 205;
    QTest::newRow("the most a read may ask, 125") << 125 << 255;
}

void TestFrames::replyLengths() {
    QFETCH(int, quantity);
    QFETCH(int, length);
    QCOMPARE(kv::readReplyLength(static_cast<std::uint16_t>(quantity)), length);
    // A write reply has a fixed size whatever was written: address, function code, start, quantity
    // and CRC, 1 + 1 + 2 + 2 + 2.
    QCOMPARE(kv::kWriteReplyLength, 8);
}

void TestFrames::writeRequests_data() {
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<QByteArray>("frame");
    // After start 10 02 come the register count 00 01 and the byte count 02, which must stay twice
    // the register count.
    QTest::newRow("1 to 4098") << 1 << 4098 << QList<int>{1}
                               << hex("01 10 10 02 00 01 02 00 01 77 B3");
    QTest::newRow("-1 as FF FF") << 1 << 4098 << QList<int>{-1}
                                 << hex("01 10 10 02 00 01 02 FF FF B7 C3");
    QTest::newRow("-32768 as 80 00")
        << 1 << 4098 << QList<int>{-32768} << hex("01 10 10 02 00 01 02 80 00 D7 B3");
    QTest::newRow("32767 as 7F FF")
        << 1 << 4098 << QList<int>{32767} << hex("01 10 10 02 00 01 02 7F FF D6 03");
    // 4130 is 0x1022 and slave 15 is 0F. A different address changes the CRC as well, so it cannot
    // be patched in alone.
    QTest::newRow("CT ratio 100 at slave 15")
        << 15 << 4130 << QList<int>{100} << hex("0F 10 10 22 00 01 02 00 64 FC 98");
}

void TestFrames::writeRequests() {
    QFETCH(int, address);
    QFETCH(int, start);
    QFETCH(QList<int>, values);
    QFETCH(QByteArray, frame);
    std::vector<std::uint16_t> regs;
    for (int v : values)
        regs.push_back(static_cast<std::uint16_t>(v)); // a signed value goes as its 16-bit pattern
    kv::Crc crc;
    QCOMPARE(kv::buildWriteRequest(address, start, regs, crc).toHex(' '), frame.toHex(' '));
}

void TestFrames::writeBytesRequest() {
    // The bytes go out in the order given, with no swap of words or bytes. Four of them make two
    // registers, so the frame carries count 00 02 and byte count 04; start 17554 is 0x4492.
    const std::array<std::uint8_t, 4> bytes{0x00, 0x00, 0x42, 0x48};
    kv::Crc crc;
    QCOMPARE(kv::buildWriteBytesRequest(1, 17554, bytes, crc).toHex(' '),
             hex("01 10 44 92 00 02 04 00 00 42 48 48 8F").toHex(' '));
}

void TestFrames::replies_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("result");
    using R = kv::ReplyCheck;
    QTest::newRow("read reply") << hex("01 04 04 00 00 42 48 CB 12") << 9 << 1 << int(R::Ok);
    QTest::newRow("write reply") << hex("01 10 10 02 00 01 A4 C9") << 8 << 1 << int(R::Ok);
    QTest::newRow("extra bytes ignored")
        << hex("01 10 10 02 00 01 A4 C9 55 AA") << 8 << 1 << int(R::Ok);
    // The CRC here still belongs to address 01, so it is wrong too. The result must be
    // AddressError all the same, which fixes that the address is checked before the CRC.
    QTest::newRow("foreign address")
        << hex("02 10 10 02 00 01 A4 C9") << 8 << 1 << int(R::AddressError);
    QTest::newRow("bad crc") << hex("01 10 10 02 00 01 A4 C8") << 8 << 1 << int(R::CrcError);
    QTest::newRow("crc bytes swapped")
        << hex("01 10 10 02 00 01 C9 A4") << 8 << 1 << int(R::CrcError);
    // Function code and byte count are not looked at.
    QTest::newRow("other fc and count")
        << kvtest::withCrc(hex("01 03 07 00 00 42 48")) << 9 << 1 << int(R::Ok);
    // 257 is 0x101, whose low byte equals the reply's address 01. The comparison has to use the
    // full int, or this reply would pass.
    QTest::newRow("address above 255 never matches")
        << hex("01 10 10 02 00 01 A4 C9") << 8 << 257 << int(R::AddressError);
}

void TestFrames::replies() {
    QFETCH(QByteArray, reply);
    QFETCH(int, length);
    QFETCH(int, address);
    QFETCH(int, result);
    kv::Crc crc;
    // Compared as ints because the expected result travels through the table as an int column.
    QCOMPARE(int(kv::checkReply(reply, length, address, crc)), result);
}

void TestFrames::readdress() {
    kv::Crc crc;
    QByteArray frame = kv::buildReadRequest(15, 3, 0x1000, 100, crc);
    // Changes the address in place and has to renew the CRC: the result must equal the frame built
    // for slave 1 directly. The same Crc object serves both calls, so what the first leaves in it
    // must not matter to the second.
    kv::readdressRequest(frame, 1, crc);
    QCOMPARE(frame.toHex(' '), hex("01 03 10 00 00 64 40 E1").toHex(' '));
}

// Telling a refusal from silence: the exception reply at the start of what an
// attempt received before its time ran out.
void TestFrames::exceptionReplies_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("code");      // from any address; -1: not an exception reply
    QTest::addColumn<int>("fromAsked"); // only from address 15
    using kvtest::withCrc;
    // An exception reply is five bytes: address, function code with the top bit set (03 becomes
    // 83, 10 becomes 90), code and CRC.
    QTest::newRow("busy, read holding") << withCrc(hex("0F 83 06")) << 6 << 6;
    QTest::newRow("illegal address, write") << withCrc(hex("0F 90 02")) << 2 << 2;
    // Only the first five bytes count, so trailing noise does not spoil the CRC check.
    QTest::newRow("noise after it") << withCrc(hex("0F 84 04")) + hex("55 AA") << 4 << 4;
    // Address 16 answers where 15 was asked: a valid exception reply, but not one from the asked
    // slave.
    QTest::newRow("from another slave") << withCrc(hex("10 83 02")) << 2 << -1;
    QTest::newRow("bad CRC") << hex("0F 83 06 00 00") << -1 << -1;
    QTest::newRow("nothing came") << QByteArray() << -1 << -1;
    QTest::newRow("half a reply") << hex("0F 03 04") << -1 << -1;
    // Four bytes hold the code but not the full CRC, so the code must not be reported.
    QTest::newRow("cut after the code") << hex("0F 83 06 C1") << -1 << -1;
    // Length and CRC are right here; the clear top bit of the function code alone rules it out.
    QTest::newRow("a normal reply's start") << withCrc(hex("0F 03 02")) << -1 << -1;
}

void TestFrames::exceptionReplies() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, code);
    QFETCH(int, fromAsked);
    QCOMPARE(kv::exceptionReplyCode(bytes), code);
    QCOMPARE(kv::exceptionReplyCode(bytes, 15), fromAsked);
}

QTEST_APPLESS_MAIN(TestFrames)
#include "tst_frames.moc"

// Modbus TCP frames: requests made from the link's RTU frames, and replies
// judged from the start of a received stream.
#include "modbus/mbap.h"

#include <QTest>

namespace {
// Turns hex text into bytes. QByteArray::fromHex skips characters that are not hex digits, so a
// mistyped digit shortens the data instead of failing.
QByteArray hx(const char* text) {
    return QByteArray::fromHex(text);
}
} // namespace

// Lets a QTest column and QFETCH carry the enum; it has to stand at global scope, ahead of the
// first use in replies_data().
Q_DECLARE_METATYPE(kv::MbapScan::Status)

class TestMbap : public QObject {
    Q_OBJECT
  private slots:
    // QTest runs the private slots in this order and feeds each one the rows of the slot with the
    // same name plus _data.
    void requests_data();
    void requests();
    void replies_data();
    void replies();
    void rtuReplyCarriesTheUnitAndACrc();
};

// The length field counts the unit id and what follows it: 0F 03 10 00 00 64 is 6 bytes, hence
// 0006 after the transaction id and the zero protocol id.
void TestMbap::requests_data() {
    QTest::addColumn<QByteArray>("rtu");
    QTest::addColumn<int>("transactionId");
    QTest::addColumn<QByteArray>("expected");
    // The CRC of the RTU frame is left off; the unit id is its address.
    QTest::newRow("read 100 registers") << hx("0F031000006445B0") << 0x1234
                                        << hx("123400000006"
                                              "0F0310000064");
    QTest::newRow("read, id 1") << hx("010300000002C40B") << 1 << hx("000100000006010300000002");
    QTest::newRow("write two registers, id 65535")
        << hx("0F10104D0001020003AAAA") << 0xFFFF << hx("FFFF000000090F10104D0001020003");
    // Three bytes cannot hold an address, a function code and a two-byte CRC, so the result is
    // empty rather than a bare header.
    QTest::newRow("too short for a frame") << hx("0F03AA") << 7 << QByteArray();
}

void TestMbap::requests() {
    QFETCH(QByteArray, rtu);
    QFETCH(int, transactionId);
    QFETCH(QByteArray, expected);
    QCOMPARE(kv::mbapFromRtu(rtu, static_cast<std::uint16_t>(transactionId)).toHex(),
             expected.toHex());
}

// A whole frame takes 6 bytes plus its length field: length 7 gives size 13, and the pdu is the 6
// bytes left after the unit id.
void TestMbap::replies_data() {
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<kv::MbapScan::Status>("status");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("transactionId");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QByteArray>("pdu");
    using S = kv::MbapScan::Status;
    QTest::newRow("read reply") << hx("0007000000070F030400010002") << S::Whole << 13 << 7 << 15
                                << hx("030400010002");
    QTest::newRow("a second frame behind it is left for later")
        << hx("0007000000070F030400010002"
              "0008")
        << S::Whole << 13 << 7 << 15 << hx("030400010002");
    QTest::newRow("exception reply")
        << hx("ABCD000000030F8306") << S::Whole << 9 << 0xABCD << 15 << hx("8306");
    QTest::newRow("header only") << hx("00070000000702") << S::Incomplete << 0 << 0 << 0
                                 << QByteArray();
    QTest::newRow("one byte short")
        << hx("0007000000070F0304000100") << S::Incomplete << 0 << 0 << 0 << QByteArray();
    QTest::newRow("less than a header")
        << hx("000700") << S::Incomplete << 0 << 0 << 0 << QByteArray();
    // Refused from the header alone: nothing is waited for.
    QTest::newRow("length 65535") << hx("00070000FFFF0F") << S::Invalid << 0 << 0 << 0
                                  << QByteArray();
    // One more than the longest length accepted, 254, which the last row uses: 6 + 254 = 260
    // bytes, 253 of them pdu.
    QTest::newRow("length 255") << hx("0007000000FF0F") << S::Invalid << 0 << 0 << 0
                                << QByteArray();
    QTest::newRow("length 1: no function code")
        << hx("0007000000010F") << S::Invalid << 0 << 0 << 0 << QByteArray();
    // The same bytes as the first row except for the protocol id, so that field alone causes the
    // refusal.
    QTest::newRow("protocol 1") << hx("0007000100070F030400010002") << S::Invalid << 0 << 0 << 0
                                << QByteArray();
    QTest::newRow("longest frame") << hx("0001000000FE01") + QByteArray(253, '\x03') << S::Whole
                                   << 260 << 1 << 1 << QByteArray(253, '\x03');
}

void TestMbap::replies() {
    QFETCH(QByteArray, stream);
    QFETCH(kv::MbapScan::Status, status);
    QFETCH(int, size);
    QFETCH(int, transactionId);
    QFETCH(int, unit);
    QFETCH(QByteArray, pdu);
    const kv::MbapScan s = kv::scanMbap(stream);
    QCOMPARE(s.status, status);
    // The zeros in the rows that are not Whole only fill the columns; the other fields have no
    // agreed value there.
    if (status != kv::MbapScan::Status::Whole) return;
    QCOMPARE(s.size, size);
    QCOMPARE(s.transactionId, transactionId);
    QCOMPARE(s.unitId, unit);
    QCOMPARE(s.pdu.toHex(), pdu.toHex());
}

void TestMbap::rtuReplyCarriesTheUnitAndACrc() {
    // A frame whose CRC is well known: 01 03 00 00 00 0A C5 CD.
    QCOMPARE(kv::rtuFromMbap(1, hx("030000000A")).toHex(), QByteArray("01030000000ac5cd"));
}

QTEST_APPLESS_MAIN(TestMbap)
#include "tst_mbap.moc"

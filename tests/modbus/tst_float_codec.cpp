/*
 * Checks the conversion between doubles and the four bytes of a single-precision value, in both
 * directions. Decoding takes the bytes with the low word first, as they come from the registers,
 * while encoding returns them most significant byte first. The two functions are therefore not
 * direct inverses, and the round trip has to swap the words in between.
 */
#include "fake_serial_port.h"
#include "modbus/float_codec.h"

#include <QTest>
#include <cmath>

namespace {
kv::FourBytes four(const QByteArray& b) {
    return {static_cast<std::uint8_t>(b[0]), static_cast<std::uint8_t>(b[1]),
            static_cast<std::uint8_t>(b[2]), static_cast<std::uint8_t>(b[3])};
}
} // namespace

class TestFloatCodec : public QObject {
    Q_OBJECT
  private slots:
    void decode_data();
    void decode();
    void encode_data();
    void encode();
    void roundTripOfSinglePatterns();
};

void TestFloatCodec::decode_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<double>("value");
    QTest::newRow("50") << kvtest::hex("00 00 42 48") << 50.0;
    QTest::newRow("-2.5") << kvtest::hex("00 00 C0 20") << -2.5;
    // The single nearest to 0.1 is 3D CC CC CD, which arrives as CC CD 3D CC. The double 0.1 is a
    // different number, hence double(0.1f).
    QTest::newRow("0.1f") << kvtest::hex("CC CD 3D CC") << double(0.1f);
    QTest::newRow("0") << kvtest::hex("00 00 00 00") << 0.0;
    QTest::newRow("-0") << kvtest::hex("00 00 80 00") << -0.0;
    QTest::newRow("smallest subnormal") << kvtest::hex("00 01 00 00") << std::ldexp(1.0, -149);
    QTest::newRow("+inf pattern gives 1") << kvtest::hex("00 00 7F 80") << 1.0;
    QTest::newRow("-inf pattern gives -1") << kvtest::hex("00 00 FF 80") << -1.0;
    QTest::newRow("NaN pattern gives 0") << kvtest::hex("00 01 7F 80") << 0.0;
    QTest::newRow("230.5") << kvtest::hex("80 00 43 66") << 230.5;
}

void TestFloatCodec::decode() {
    QFETCH(QByteArray, bytes);
    QFETCH(double, value);
    const double got = kv::Regs_to_Float(four(bytes));
    QCOMPARE(got, value); // exact
    // 0.0 and -0.0 compare equal, so the sign bit is what tells those two rows apart.
    QCOMPARE(std::signbit(got), std::signbit(value));
}

void TestFloatCodec::encode_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("50") << 50.0 << kvtest::hex("42 48 00 00");
    QTest::newRow("-2.5") << -2.5 << kvtest::hex("C0 20 00 00");
    QTest::newRow("1") << 1.0 << kvtest::hex("3F 80 00 00");
    // Surplus mantissa bits are cut off: rounding to nearest would end in CD here, and in 46 for
    // 380/110.
    QTest::newRow("0.1 truncated") << 0.1 << kvtest::hex("3D CC CC CC");
    QTest::newRow("100/3") << 100.0 / 3 << kvtest::hex("42 05 55 55");
    QTest::newRow("6250") << 6250.0 << kvtest::hex("45 C3 50 00");
    QTest::newRow("0") << 0.0 << kvtest::hex("00 00 00 00");
    // Zero loses its sign, while the -1e-45 row keeps it although its magnitude also becomes zero.
    QTest::newRow("-0") << -0.0 << kvtest::hex("00 00 00 00");
    QTest::newRow("4e38 to infinity") << 4e38 << kvtest::hex("7F 80 00 00");
    QTest::newRow("-4e38") << -4e38 << kvtest::hex("FF 80 00 00");
    // About 0.7 of the smallest subnormal, 2^-149, so truncation gives zero where rounding would
    // give 00 00 00 01.
    QTest::newRow("1e-45 to 0") << 1e-45 << kvtest::hex("00 00 00 00");
    QTest::newRow("-1e-45") << -1e-45 << kvtest::hex("80 00 00 00");
    QTest::newRow("2^-127 subnormal") << std::ldexp(1.0, -127) << kvtest::hex("00 40 00 00");
    QTest::newRow("380/110") << 380.0 / 110 << kvtest::hex("40 5D 17 45");
}

void TestFloatCodec::encode() {
    QFETCH(double, x);
    QFETCH(QByteArray, bytes);
    const kv::FourBytes got = kv::Trans_4Bytes_to_Float(x);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(got.data()), 4).toHex(' '), bytes.toHex(' '));
}

// Any single-precision value survives encode, wire reorder and decode exactly.
void TestFloatCodec::roundTripOfSinglePatterns() {
    for (float f : {1.5f, -123.456f, 3.4e38f, 1e-40f, 0.98765f, 65535.0f}) {
        const kv::FourBytes be = kv::Trans_4Bytes_to_Float(f);
        // 1.5 encodes as 3F C0 00 00 and becomes 00 00 3F C0 here.
        const kv::FourBytes wire{be[2], be[3], be[0], be[1]};
        QCOMPARE(kv::Regs_to_Float(wire), double(f));
    }
}

QTEST_APPLESS_MAIN(TestFloatCodec)
#include "tst_float_codec.moc"

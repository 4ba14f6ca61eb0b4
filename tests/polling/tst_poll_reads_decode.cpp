/*
 * Checks the decoders that turn the raw reply bytes of the single poll reads into display texts:
 * frequency, the two ratios, the second PT ratio and the per-phase energies. Bytes are built by
 * hand or with the register helpers and passed straight to the decoders, so no port or link takes
 * part. Texts are compared exactly, which pins word order, scaling, rounding and number of
 * decimals. The last test fixes the shortest buffer each decoder accepts.
 */
#include "polling/poll_reads_decode.h"

#include "fake_serial_port.h"
#include "register_bytes.h"

#include <QTest>

using kvtest::hex;

class TestPollReadsDecode : public QObject {
    Q_OBJECT
  private slots:
    void frequency_data();
    void frequency();
    void ratios_data();
    void ratios();
    void ptRatio2_data();
    void ptRatio2();
    void phaseEnergyLayout_data();
    void phaseEnergyLayout();
    void totalsAreCopiedAsShown();
    void shortBuffers_data();
    void shortBuffers();
};

void TestPollReadsDecode::frequency_data() {
    QTest::addColumn<QByteArray>("rx");
    QTest::addColumn<QString>("expected");
    // Floats arrive low word first: registers 0x0000 and 0x4248 join as 0x42480000, which is 50.0.
    QTest::newRow("0x0000/0x4248") << hex("00 00 42 48") << "50.00";
    QTest::newRow("59.996 rounds up") << hex("FB E7 42 6F") << "60.00";
    // Only the first four bytes count; a longer buffer is accepted and its tail has no effect.
    QTest::newRow("bytes past the read ignored") << hex("00 00 42 48 12 34") << "50.00";
}

void TestPollReadsDecode::frequency() {
    QFETCH(QByteArray, rx);
    QFETCH(QString, expected);
    // Comparing with a filled optional also fails the test when the decoder returns nothing.
    QCOMPARE(kv::decodeFrequency(rx, u'.'), std::optional<QString>(expected));
}

void TestPollReadsDecode::ratios_data() {
    QTest::addColumn<int>("ptRegister");
    QTest::addColumn<int>("ctRegister");
    QTest::addColumn<QString>("ptText");
    QTest::addColumn<QString>("ctText");
    // The PT register counts tenths, so 62500 shows as 6250.0, while the CT register holds whole
    // units and only gains a decimal.
    QTest::newRow("62500 and 2400") << 62500 << 2400 << "6250.0"
                                    << "2400.0";
    // Read as signed 16-bit values, these two would come out negative.
    QTest::newRow("high bit set: unsigned") << 0x8000 << 0xFFFF << "3276.8"
                                            << "65535.0";
    QTest::newRow("small") << 5 << 5 << "0.5"
                           << "5.0";
    QTest::newRow("zero") << 0 << 0 << "0.0"
                          << "0.0";
}

void TestPollReadsDecode::ratios() {
    QFETCH(int, ptRegister);
    QFETCH(int, ctRegister);
    QFETCH(QString, ptText);
    QFETCH(QString, ctText);
    QByteArray rx(4, '\0');
    // Offsets are in bytes: the CT register comes first in the reply, at byte 0 if swapped the
    // texts would trade places, so PT stays at 0 and CT at 2.
    kvtest::putRegister(rx, 0, static_cast<std::uint16_t>(ptRegister));
    kvtest::putRegister(rx, 2, static_cast<std::uint16_t>(ctRegister));
    const auto t = kv::decodeRatios(rx, u'.');
    QVERIFY(t);
    QCOMPARE(t->txt_PTRatio, ptText);
    QCOMPARE(t->txt_CTRatio, ctText);
}

void TestPollReadsDecode::ptRatio2_data() {
    QTest::addColumn<QByteArray>("rx");
    QTest::addColumn<QString>("expected");
    QTest::newRow("6250") << hex("50 00 45 C3") << "6250.0000";
    QTest::newRow("single nearest 0.1") << hex("CC CD 3D CC") << "0.1000";
    // The sign bit alone is set, and the text must not show "-0.0000".
    QTest::newRow("negative zero") << hex("00 00 80 00") << "0.0000";
}

void TestPollReadsDecode::ptRatio2() {
    QFETCH(QByteArray, rx);
    QFETCH(QString, expected);
    QCOMPARE(kv::decodePtRatio2(rx, u'.'), std::optional<QString>(expected));
}

void TestPollReadsDecode::phaseEnergyLayout_data() {
    QTest::addColumn<int>("firstRegister");
    QTest::addColumn<int>("control"); // txt_kWh index
    const char* kinds[] = {"kWh+", "kWh-", "kvarh+", "kvarh-", "kVAh"};
    for (int j = 0; j < 5; ++j)
        for (int k = 0; k < 3; ++k) {
            // Registers run through the three phases within one kind, but the boxes run through
            // the five kinds within one phase. For kWh- (j = 1) of phase c (k = 2) that gives
            // register 4318 and box 16.
            const int reg = 4308 + 6 * j + 2 * k;
            QTest::addRow("%d (%s, phase %c)", reg, kinds[j], 'a' + k) << reg << 5 + 5 * k + j;
        }
}

// Each pair holds its own register number; the box must show its register.
void TestPollReadsDecode::phaseEnergyLayout() {
    QFETCH(int, firstRegister);
    QFETCH(int, control);
    QByteArray rx(60, '\0');
    // Fifteen floats of two registers each fill the 60 bytes; register 4318 lands at byte 20.
    // Integers this small are exact in a float, so the expected text needs no rounding.
    for (int reg = 4308; reg < 4338; reg += 2)
        kvtest::putFloat(rx, 2 * (reg - 4308), reg);
    const auto t = kv::decodePhaseEnergy(rx, {}, u'.');
    QVERIFY(t);
    QCOMPARE((*t)(control), QString::number(firstRegister) + QStringLiteral(".0000000"));
}

void TestPollReadsDecode::totalsAreCopiedAsShown() {
    kv::TextArray<0, 4> shown;
    // Texts that are no valid number, or use another decimal separator, must come through
    // unchanged, which shows that the totals are not parsed and formatted again.
    shown(0) = QStringLiteral("12,5000000");
    shown(1) = QString();
    shown(2) = QStringLiteral("-0.0000001");
    shown(3) = QStringLiteral("not a number");
    shown(4) = QStringLiteral("7.0000000");
    const auto t = kv::decodePhaseEnergy(QByteArray(60, '\x41'), shown, u'.');
    QVERIFY(t);
    // Boxes 20 to 24 follow the fifteen phase boxes, 5 to 19.
    for (int j = 0; j < 5; ++j)
        QCOMPARE((*t)(20 + j), shown(j));
}

void TestPollReadsDecode::shortBuffers_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("floatRead");  // reads 6, 8, 9
    QTest::addColumn<bool>("energyRead"); // read 7
    QTest::newRow("empty") << 0 << false << false;
    QTest::newRow("3 bytes") << 3 << false << false;
    QTest::newRow("4 bytes") << 4 << true << false;
    QTest::newRow("59 bytes") << 59 << true << false;
    QTest::newRow("60 bytes") << 60 << true << true;
}

void TestPollReadsDecode::shortBuffers() {
    QFETCH(int, size);
    QFETCH(bool, floatRead);
    QFETCH(bool, energyRead);
    // The fill byte is arbitrary; only the length decides whether a text comes back.
    const QByteArray rx(size, '\x01');
    QCOMPARE(kv::decodeFrequency(rx, u'.').has_value(), floatRead);
    QCOMPARE(kv::decodeRatios(rx, u'.').has_value(), floatRead);
    QCOMPARE(kv::decodePtRatio2(rx, u'.').has_value(), floatRead);
    QCOMPARE(kv::decodePhaseEnergy(rx, {}, u'.').has_value(), energyRead);
}

QTEST_APPLESS_MAIN(TestPollReadsDecode)
#include "tst_poll_reads_decode.moc"

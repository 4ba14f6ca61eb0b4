/*
 * Feeds hand-made register bytes to the decoding of meter readings and checks the results: floats
 * bit by bit, settings and counters at their register positions, clock, serial and the table of
 * quantities. putRegister writes single registers into a poll block, passOf wraps the block as a
 * PassReadings, and decodeMeterValues gives a result or, when the block is short, none.
 * decodeReadings returns a result in either case and leaves unset what it has no data for. Poll
 * blocks start as zeros, so a value found in the result comes from the bytes a test has put there.
 */
#include "meter/meter_values.h"

#include "../polling/register_bytes.h"
#include "meter/poll_block.h"

#include <QSet>
#include <QTest>
#include <cmath>
#include <cstring>

using kvtest::putRegister;

namespace {

// The other reads keep their defaults. A complete block is enough for decodeMeterValues to return
// a result.
kv::PassReadings passOf(const QByteArray& block) {
    kv::PassReadings pass;
    pass.pollBlock = block;
    return pass;
}

// Compares the stored bytes because == is wrong here both ways: it takes 0.0 and -0.0 as equal,
// and a NaN as different from itself.
bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

class TestMeterValues : public QObject {
    Q_OBJECT
  private slots:
    // The one decode keeps the wire's float and shows what the designed
    // conversion gives for the same bytes, zeros' signs included: every
    // exponent, with mantissas at both ends and between, both signs.
    void shownValueIsTheDesignedConversion() {
        // The mantissa has 23 bits, so 0 and 0x7FFFFF are its ends. With exponent 0 these give
        // zeros and subnormal numbers, with exponent 255 infinities and NaNs. Two signs, 256
        // exponents and five mantissas make 2560 patterns.
        const std::uint32_t mantissas[] = {0, 1, 0x400000, 0x2AAAAA, 0x7FFFFF};
        for (std::uint32_t sign : {0u, 1u})
            for (std::uint32_t exponent = 0; exponent < 256; ++exponent)
                for (std::uint32_t mantissa : mantissas) {
                    // Sign 0, exponent 127 and mantissa 1 give 0x3F800001, which goes into the
                    // four bytes as 00 01 3F 80.
                    const std::uint32_t bits = sign << 31 | exponent << 23 | mantissa;
                    // Reply order: the low-order register first.
                    const kv::FourBytes b{std::uint8_t(bits >> 8), std::uint8_t(bits),
                                          std::uint8_t(bits >> 24), std::uint8_t(bits >> 16)};
                    const double wire = kv::wireFloat(b);
                    QVERIFY2(sameBits(kv::shownFloat(wire), kv::Regs_to_Float(b)),
                             qPrintable(QString::number(bits, 16)));
                    // Exponent 255 with mantissa 0 is an infinity and must not turn into a NaN.
                    // The check is on the wire value, before shownFloat is applied.
                    QCOMPARE(std::isnan(wire), exponent == 255 && mantissa != 0);
                }
    }

    // The settings and load-profile registers by their numbers: register r
    // of the holding part holds 1000 + (r - 4096).
    void settingRegistersByTheirNumbers() {
        QByteArray b(kv::kPollBlockBytes, '\0');
        // Holding register r lies at byte 2 * (r - 4096), so 4178 is at byte 164 and holds 1082.
        for (int i = 0; i < 150; ++i)
            putRegister(b, 2 * i, static_cast<std::uint16_t>(1000 + i));
        // The input registers start at byte 552. Their values 500 to 505 lie outside the 1000 to
        // 1149 above, so a read from the wrong part shows.
        for (int i = 0; i < 6; ++i) // input 4496..4501
            putRegister(b, 552 + 2 * i, static_cast<std::uint16_t>(500 + i));
        const auto v = kv::decodeMeterValues(passOf(b));
        QVERIFY(v);
        QCOMPARE(v->address, 1000);
        QCOMPARE(v->baudCode, 1001);
        QCOMPARE(v->stopBits, 1002);
        QCOMPARE(v->wiringSetting, 1004);
        QCOMPARE(v->scrollTime, 1080);
        // Only the low byte of a register is kept for an item: 1082 is 0x43A and gives 0x3A. The
        // 50 items take one register each, 1082 to 1131.
        QCOMPARE(v->displayItems[0], static_cast<std::uint8_t>((1000 + 82) & 0xFF)); // 4178
        QCOMPARE(v->displayItems[49], static_cast<std::uint8_t>((1000 + 131) & 0xFF));
        // In each pair the first entry belongs to group 1 and the second to group 2, whose
        // registers lie 15 further on: 1052 and 1067, 1053 and 1068, 1054 and 1069.
        QCOMPARE(v->lpDataCounter, (std::array<std::uint16_t, 2>{1052, 1067})); // 4148, 4163
        QCOMPARE(v->lpInterval, (std::array<std::uint16_t, 2>{1053, 1068}));
        QCOMPARE(v->lpGroup1Channels[0], 1054);
        QCOMPARE(v->lpGroup1Channels[11], 1065);
        QCOMPARE(v->lpGroup2Channels[0], 1069);
        QCOMPARE(v->lpGroup2Channels[7], 1076);
        // Here the two groups alternate instead: both valid counts, then both maxima, then both
        // begin counts.
        QCOMPARE(v->lpValidIntervals, (std::array<std::uint16_t, 2>{500, 501}));
        QCOMPARE(v->lpMaxIntervals, (std::array<std::uint16_t, 2>{502, 503}));
        QCOMPARE(v->lpBeginCounts, (std::array<std::uint16_t, 2>{504, 505}));
        using namespace kv::quantity;
        // The same counters also appear as quantities, in an order of their own: the first is
        // group 1's data counter, the eighth group 2's maximum.
        QCOMPARE(v->quantities[kLpCounts], 1052.0);
        QCOMPARE(v->quantities[kLpCounts + 7], 503.0);
    }

    void clockAndSerial_data() {
        QTest::addColumn<QList<int>>("fields"); // year of the century .. second
        QTest::addColumn<QDateTime>("clock");
        QTest::newRow("a date") << QList<int>{11, 1, 27, 9, 5, 3}
                                << QDateTime(QDate(2011, 1, 27), QTime(9, 5, 3));
        QTest::newRow("month 13: no date") << QList<int>{26, 13, 1, 0, 0, 0} << QDateTime();
        QTest::newRow("hour 24: no date") << QList<int>{26, 12, 1, 24, 0, 0} << QDateTime();
    }
    void clockAndSerial() {
        QFETCH(QList<int>, fields);
        QFETCH(QDateTime, clock);
        QByteArray b(kv::kPollBlockBytes, '\0');
        // The high byte is filled with 0xAB to show that only the low byte of each clock register
        // counts.
        for (int i = 0; i < 6; ++i)
            putRegister(b, 70 + 2 * i, static_cast<std::uint16_t>(0xAB00 | fields[i]));
        b.replace(324, 6, "KV0042");
        const auto v = kv::decodeMeterValues(passOf(b));
        QVERIFY(v);
        QCOMPARE(v->meterClock, clock);
        // The raw fields are kept even when they make no date, so month 13 can still be read while
        // meterClock is invalid.
        for (int i = 0; i < 6; ++i)
            QCOMPARE(int(v->clockFields[i]), fields[i]);
        QCOMPARE(v->serial, QStringLiteral("KV0042"));
    }

    // The scan reads only read 3: the serial from its data alone.
    void serialFromTheIdentityRead_data() {
        QTest::addColumn<QByteArray>("identity");
        QTest::addColumn<QString>("serial");
        // The serial takes the last 16 of the 40 bytes, from 24 on. A full one has no NUL to end
        // it, so the length has to.
        QByteArray full(40, '\0');
        full.replace(24, 16, "ABCDEFGHIJKLMNOP");
        QTest::newRow("16 characters, no NUL") << full << "ABCDEFGHIJKLMNOP";
        QByteArray nul(40, 'x');
        // The length 8 is needed because the constructor would otherwise stop at the NUL and leave
        // out the zzz that must not appear in the serial.
        nul.replace(24, 8, QByteArray("KV12\0zzz", 8));
        QTest::newRow("ends at the first NUL") << nul << "KV12";
        // One byte short gives an empty serial, not the 15 characters that are there.
        QTest::newRow("short data") << QByteArray(39, 'A') << "";
    }
    void serialFromTheIdentityRead() {
        QFETCH(QByteArray, identity);
        QFETCH(QString, serial);
        QCOMPARE(kv::identitySerial(identity), serial);
    }

    // A read that did not come, or came short, leaves its quantities unset;
    // the others stand.
    void missingReadsLeaveTheirQuantitiesUnset() {
        // The poll block is the one read that decodeMeterValues cannot do without; a single
        // missing byte gives no result.
        QVERIFY(!kv::decodeMeterValues(passOf(QByteArray(kv::kPollBlockBytes - 1, 0))));
        kv::PassReadings pass = passOf(QByteArray(kv::kPollBlockBytes, 0));
        kvtest::putReadsSixToNine(pass, 50.0, 25, 2400, 3.5);
        // Has to follow the call that fills the reads. One byte less makes the whole phase energy
        // read count as missing, so all 15 of its quantities stay unset.
        pass.phaseEnergy.chop(1);
        const auto v = kv::decodeMeterValues(pass);
        QVERIFY(v);
        using namespace kv::quantity;
        QCOMPARE(v->quantities[kFrequency], 50.0);
        // The register value 25 stands for 2.5, whereas 2400 is taken as it is.
        QCOMPARE(v->quantities[kPtRatio1], 2.5);
        QCOMPARE(v->quantities[kCtRatio], 2400.0);
        QCOMPARE(v->quantities[kPtRatio2], 3.5);
        QVERIFY(!v->phaseEnergy);
        for (std::size_t q = kPhaseEnergies; q < kPhaseEnergies + 15; ++q)
            QVERIFY(!v->quantities[q]);
        QCOMPARE(v->ctRatio, std::optional<std::uint16_t>(2400));

        const kv::MeterValues none = kv::decodeReadings(kv::PassReadings{});
        QVERIFY(!none.pollBlock);
        for (const auto& q : none.quantities)
            QVERIFY(!q);
    }

    void quantityKeysAreUniqueAndFound() {
        QSet<QString> keys;
        for (const kv::MeterQuantity& q : kv::meterQuantities())
            keys.insert(q.key);
        // A set keeps equal keys once, so its size reaches kQuantityCount only if no key occurs
        // twice.
        QCOMPARE(std::size_t(keys.size()), kv::kQuantityCount);
        // Fixed positions pin the order of the table; a quantity inserted before this one would
        // move it. The last lookup shows that text which is no key finds nothing.
        QCOMPARE(kv::quantityIndex(u"voltage_b_ab"), std::optional<std::size_t>(24));
        QCOMPARE(kv::quantityIndex(u"lp2_max_intervals"),
                 std::optional<std::size_t>(kv::kQuantityCount - 1));
        QCOMPARE(kv::quantityIndex(u"V-L ab"), std::nullopt);
    }
};

// Runs without an application object, as no test here needs an event loop.
QTEST_APPLESS_MAIN(TestMeterValues)
#include "tst_meter_values.moc"

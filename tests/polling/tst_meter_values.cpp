/*
 * Checks the numeric decoding of a pass against the text decoding: the same bytes go through
 * kv::decodeMeterValues and through the functions that produce the texts of the window's boxes,
 * and the two results must agree. Neighbouring fields are given different values, so that a wrong
 * offset shows as a mismatch. Fields with no text to compare are held against literal numbers
 * instead. The tests share no state; each one builds its own bytes.
 */
#include "polling/meter_values.h"

#include "polling/poll_block_decode.h"
#include "polling/poll_reads_decode.h"
#include "register_bytes.h"

#include <QTest>

using kvtest::putFloat;
using kvtest::putRegister;

namespace {

QByteArray distinctFloats() {
    return kvtest::distinctFloatBlock(kv::kPollBlockBytes);
}

// firstIndex is the box index that belongs to values[0]. The current boxes start at 3, so box 5 is
// compared with values[2]. The tolerance of 1e-4 covers the decimals the text lacks, yet stays far
// below the 4.04 that separates neighbouring test slots.
template <int First, int Last, std::size_t N>
void compareWithBoxes(const kv::TextArray<First, Last>& texts, const std::array<double, N>& values,
                      int firstIndex) {
    // The boxes cut the number after 5 or 7 decimals; slots lie 4 apart.
    for (int i = First; i <= Last; ++i)
        QVERIFY2(qAbs(texts(i).toDouble() - values[static_cast<std::size_t>(i - firstIndex)]) <
                     1e-4,
                 qPrintable(texts(i)));
}

// The other reads keep their defaults, so the poll block alone can supply values.
kv::PassReadings passOf(const QByteArray& block) {
    kv::PassReadings pass;
    pass.pollBlock = block;
    return pass;
}

} // namespace

class TestMeterValues : public QObject {
    Q_OBJECT
  private slots:
    // Every number is the one the window's box shows for the same bytes.
    void measurementsAgreeWithTheBoxes() {
        kv::PassReadings pass;
        pass.pollBlock = distinctFloats();
        const auto v = kv::decodeMeterValues(pass);
        const auto t = kv::decodeMeasurements(pass.pollBlock, u'.');
        QVERIFY(v && t);
        compareWithBoxes(t->txt_V_N, v->phaseVoltage, 0);
        compareWithBoxes(t->txt_V_B, v->lineVoltage, 0);
        compareWithBoxes(t->txt_I_Result, v->current, 3);
        compareWithBoxes(t->txt_W_Result, v->kW, 3);
        compareWithBoxes(t->txt_Var_Result, v->kvar, 3);
        compareWithBoxes(t->txt_VA_Result, v->kVA, 3);
        compareWithBoxes(t->txt_PF_Result, v->pf, 3);
        compareWithBoxes(t->txt_V_Angle, v->voltageAngle, 0);
        compareWithBoxes(t->txt_I_Angle, v->currentAngle, 0);
        compareWithBoxes(t->txt_kWh, v->energy, 0);
        // Only the poll block was filled in, so values from the later reads must be absent rather
        // than zero.
        QVERIFY(!v->frequency && !v->phaseEnergy && !v->ctRatio && !v->ptRatio2);
    }

    void readsSixToNineAgreeWithTheBoxes() {
        kv::PassReadings pass;
        // The block is all zeros but must have its full length, because decodeMeterValues returns
        // nothing for a short one.
        pass.pollBlock = QByteArray(kv::kPollBlockBytes, '\0');
        kvtest::putReadsSixToNine(pass, 59.94, 25, 2400, 3.4545);
        const auto v = kv::decodeMeterValues(pass);
        QVERIFY(v);
        QCOMPARE(QString::number(*v->frequency, 'f', 2),
                 *kv::decodeFrequency(pass.frequency, u'.'));
        const auto energy = kv::decodePhaseEnergy(pass.phaseEnergy, {}, u'.');
        // The phase energy boxes are numbered from 5, so entry [1][2] belongs to box 12. All
        // fifteen energies differ, so swapped rows and columns would show.
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 5; ++j)
                QCOMPARE((*v->phaseEnergy)[k][j], (*energy)(5 + 5 * k + j).toDouble());
        QCOMPARE(*v->ptRatio, 2.5);
        QCOMPARE(*v->ctRatio, 2400);
        QCOMPARE(QString::number(*v->ptRatio2, 'f', 4), *kv::decodePtRatio2(pass.ptRatio2, u'.'));
    }

    void parametersAgreeWithTheBoxes() {
        QByteArray b(kv::kPollBlockBytes, '\0');
        for (int i = 0; i < 150; ++i)
            putRegister(b, 2 * i, static_cast<std::uint16_t>(1000 + i));
        // The loop above fills bytes 0 to 299 only. The interval counts lie at 552 to 563 and get
        // a number range of their own.
        for (int i = 0; i < 6; ++i)
            putRegister(b, 552 + 2 * i, static_cast<std::uint16_t>(500 + i));
        // These writes replace six values of the first loop, so they have to come after it.
        putRegister(b, 70, 11); // 2011-01-27 09:05:03
        putRegister(b, 72, 1);
        putRegister(b, 74, 27);
        putRegister(b, 76, 9);
        putRegister(b, 78, 5);
        putRegister(b, 80, 3);
        b.replace(324, 6, "KV0042");
        // A register's low byte comes second, so the odd offsets 477 and 479 are the low bytes of
        // the registers at 476 and 478.
        b[477] = 5;
        b[479] = 2;
        const auto v = kv::decodeMeterValues(passOf(b));
        const auto t = kv::decodeParameters(b, true);
        QVERIFY(v && t);
        QCOMPARE(v->meterClock, QDateTime(QDate(2011, 1, 27), QTime(9, 5, 3)));
        QCOMPARE(v->serial, t->Text3);
        for (int g = 0; g < 2; ++g) {
            QCOMPARE(QString::number(v->lpDataCounter[g]), t->Text_LP_Data_Counter(g));
            QCOMPARE(QString::number(v->lpInterval[g]), t->Text_LP_interval(g));
            QCOMPARE(QString::number(v->lpValidIntervals[g]), t->Text_Valid_int_num(g));
            QCOMPARE(QString::number(v->lpMaxIntervals[g]), t->Text_Max_int_num(g));
        }
        for (int i = 0; i < 12; ++i)
            QCOMPARE(QString::number(v->lpGroup1Channels[i]), t->Text_LP_G1_Data(i));
        for (int i = 0; i < 8; ++i)
            QCOMPARE(QString::number(v->lpGroup2Channels[i]), t->Text_LP_G2_Data(i));
        QCOMPARE(v->wiringCode, 5);
        QCOMPARE(v->phaseSequenceCode, 2);
        // The setting registers by their numbers: register r holds 1000 + (r - 4096).
        QCOMPARE(v->address, 1000);
        QCOMPARE(v->baudCode, 1001);
        QCOMPARE(v->stopBits, 1002);
        QCOMPARE(v->wiringSetting, 1004);
        QCOMPARE(v->scrollTime, 1080);
        // Only the low byte of each item register is kept: 1082 is 4 * 256 + 58, so the first item
        // is 58.
        QCOMPARE(v->displayItems[0], static_cast<std::uint8_t>((1000 + 82) & 0xFF)); // 4178
        QCOMPARE(v->displayItems[49], static_cast<std::uint8_t>((1000 + 131) & 0xFF));
    }

    void shortBlockGivesNothingAndBadClockNoDate() {
        QVERIFY(!kv::decodeMeterValues(passOf(QByteArray(kv::kPollBlockBytes - 1, 0))));
        const auto v = kv::decodeMeterValues(passOf(QByteArray(kv::kPollBlockBytes, 0)));
        QVERIFY(v);
        QVERIFY(!v->meterClock.isValid()); // month 0
    }
};

QTEST_APPLESS_MAIN(TestMeterValues)
#include "tst_meter_values.moc"

/*
 * Turns decoded meter values into the texts for the window's boxes. The functions taking a
 * MeterValues do the formatting; those taking raw bytes first decode them through blockValues,
 * return nothing if that fails, and then call the same formatters. Both routes therefore give the
 * same text for the same data. No state is kept between calls.
 */
#include "polling/poll_block_decode.h"

#include "meter/meter_code_texts.h"
#include "polling/number_format.h"

namespace kv {

namespace {

// Fills a whole control array from the quantities from `first` on, each in
// the window's format for it.
template <int First, int Last>
void fillFloats(TextArray<First, Last>& texts, const MeterValues& v, std::size_t first,
                QChar separator) {
    // Control numbers need not start at 0, so the offset from First selects the quantity: for
    // controls 3 to 6, control 3 shows quantity first and control 6 shows first + 3. Value and
    // decimals are looked up with the same index, which keeps each number in its own format.
    for (int i = First; i <= Last; ++i) {
        const std::size_t q = first + static_cast<std::size_t>(i - First);
        texts(i) = formatFixed(v.shown(q), meterQuantities()[q].decimals, separator);
    }
}

template <int First, int Last, std::size_t N>
void fillCounts(TextArray<First, Last>& texts, const std::array<std::uint16_t, N>& counts) {
    // A control range and a count array of different lengths fail to compile, so the index below
    // cannot run past the array.
    static_assert(N == Last - First + 1);
    for (int i = First; i <= Last; ++i)
        texts(i) = QString::number(counts[static_cast<std::size_t>(i - First)]);
}

// Decodes into a fresh MeterValues, so the pollBlock test tells whether this very block was
// accepted and nothing from an earlier one can show through.
std::optional<MeterValues> blockValues(QByteArrayView block) {
    MeterValues v;
    decodeRead(v, QuantityRead::PollBlock, block);
    if (!v.pollBlock) return std::nullopt;
    return v;
}

} // namespace

MeasurementTexts measurementTexts(const MeterValues& v, QChar separator) {
    using namespace quantity;
    MeasurementTexts t;
    fillFloats(t.txt_I_Result, v, kCurrents, separator);
    fillFloats(t.txt_W_Result, v, kActivePower, separator);
    fillFloats(t.txt_Var_Result, v, kReactivePower, separator);
    fillFloats(t.txt_VA_Result, v, kApparentPower, separator);
    fillFloats(t.txt_V_Angle, v, kVoltageAngles, separator);
    fillFloats(t.txt_I_Angle, v, kCurrentAngles, separator);
    fillFloats(t.txt_PF_Result, v, kPowerFactors, separator);
    fillFloats(t.txt_V_N, v, kPhaseVoltages, separator);
    fillFloats(t.txt_V_B, v, kLineVoltages, separator);
    fillFloats(t.txt_kWh, v, kEnergies, separator);
    return t;
}

QString meterClockText(const MeterValues& v) {
    // Numbers are not padded with zeros, so minute 5 appears as "5". The first field counts years
    // from 2000: 11 gives "2011".
    const auto field = [&](std::size_t i) { return QString::number(v.clockFields[i]); };
    return QString::number(2000 + v.clockFields[0]) + u'/' + field(1) + u'/' + field(2) +
           QStringLiteral("  ") + field(3) + u':' + field(4) + u':' + field(5);
}

QString displayItemListText(const MeterValues& v) {
    QString text = QStringLiteral("Display Item  : \r\n");
    for (int position = 1; position <= 50; ++position) {
        const std::uint8_t code = v.displayItems[static_cast<std::size_t>(position - 1)];
        // A code without a name is left out but its position is still counted: if position 2 has
        // none, the list goes from 1 to 3.
        if (const auto name = displayItemName(code))
            text += QString::number(position) + QStringLiteral(" : ") + *name + u'(' +
                    QString::number(code) + QStringLiteral(")\r\n");
    }
    return text;
}

ParameterTexts parameterTexts(const MeterValues& v, bool displayItemRefresh) {
    ParameterTexts t;
    t.Text5 = meterClockText(v);
    t.Text3 = v.serial;
    fillCounts(t.Text_LP_Data_Counter, v.lpDataCounter);
    fillCounts(t.Text_LP_interval, v.lpInterval);
    fillCounts(t.Text_LP_G1_Data, v.lpGroup1Channels);
    fillCounts(t.Text_LP_G2_Data, v.lpGroup2Channels);
    fillCounts(t.Text_Valid_int_num, v.lpValidIntervals);
    fillCounts(t.Text_Max_int_num, v.lpMaxIntervals);
    t.LP_Begin_Count = {double(v.lpBeginCounts[0]), double(v.lpBeginCounts[1])};
    t.txt_Wiring = wiringText(v.wiringCode);
    t.txt_Phasor = phasorText(v.phaseSequenceCode);
    // Left unset otherwise, which differs from an empty list: even with no named item the list
    // text has its heading line.
    if (displayItemRefresh) t.txt_Display_Item = displayItemListText(v);
    return t;
}

PollBlockTexts pollBlockTexts(const MeterValues& v, bool displayItemRefresh, QChar separator) {
    return PollBlockTexts{measurementTexts(v, separator), parameterTexts(v, displayItemRefresh)};
}

std::optional<MeasurementTexts> decodeMeasurements(QByteArrayView block, QChar separator) {
    const auto v = blockValues(block);
    if (!v) return std::nullopt;
    return measurementTexts(*v, separator);
}

// Dereferencing v passes a MeterValues and so picks the other overload; this one does not call
// itself.
std::optional<QString> displayItemListText(QByteArrayView block) {
    const auto v = blockValues(block);
    if (!v) return std::nullopt;
    return displayItemListText(*v);
}

std::optional<ParameterTexts> decodeParameters(QByteArrayView block, bool displayItemRefresh) {
    const auto v = blockValues(block);
    if (!v) return std::nullopt;
    return parameterTexts(*v, displayItemRefresh);
}

// The block is decoded once and both halves are built from that result, so they cannot disagree.
std::optional<PollBlockTexts> decodePollBlock(QByteArrayView block, bool displayItemRefresh,
                                              QChar separator) {
    const auto v = blockValues(block);
    if (!v) return std::nullopt;
    return pollBlockTexts(*v, displayItemRefresh, separator);
}

} // namespace kv

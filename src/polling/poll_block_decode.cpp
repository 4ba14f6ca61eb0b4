#include "polling/poll_block_decode.h"

#include "polling/block_bytes.h"
#include "polling/meter_code_texts.h"
#include "polling/number_format.h"

namespace kv {

namespace {

constexpr int kWideDecimals = 5;  // "0.00000"
constexpr int kPowerDecimals = 7; // "0.0000000"

// Fills a whole control array from consecutive floats starting at `firstByte`.
template <int First, int Last>
void fillFloats(TextArray<First, Last>& texts, QByteArrayView block, qsizetype firstByte,
                int decimals, QChar separator) {
    for (int i = First; i <= Last; ++i)
        texts(i) = formatFixed(floatAt(block, firstByte + 4 * (i - First)), decimals, separator);
}

// Fills a control array from registers whose high bytes are `hi(i)`.
template <int First, int Last, typename HighByte>
void fillCounts(TextArray<First, Last>& texts, QByteArrayView block, HighByte hi) {
    for (int i = First; i <= Last; ++i)
        texts(i) = QString::number(registerAt(block, hi(i)));
}

QString clockText(QByteArrayView block) {
    // Low bytes of holding registers 4131..4136: year of the century, month,
    // day, hour, minute, second.
    auto field = [&](qsizetype byte) { return QString::number(byteAt(block, byte)); };
    return QString::number(2000 + byteAt(block, 71)) + u'/' + field(73) + u'/' + field(75) +
           QStringLiteral("  ") + field(77) + u':' + field(79) + u':' + field(81);
}

QString serialText(QByteArrayView block) {
    // One byte per character; the box ends the text at a NUL.
    const QByteArrayView raw = block.sliced(324, 16);
    const qsizetype nul = raw.indexOf('\0');
    return QString::fromLatin1(nul < 0 ? raw : raw.first(nul));
}

} // namespace

std::optional<MeasurementTexts> decodeMeasurements(QByteArrayView block, QChar separator) {
    if (block.size() < kPollBlockBytes) return std::nullopt;
    MeasurementTexts t;
    fillFloats(t.txt_I_Result, block, 372, kWideDecimals, separator);
    fillFloats(t.txt_W_Result, block, 388, kPowerDecimals, separator);
    fillFloats(t.txt_Var_Result, block, 404, kPowerDecimals, separator);
    fillFloats(t.txt_VA_Result, block, 420, kPowerDecimals, separator);
    fillFloats(t.txt_V_Angle, block, 452, kWideDecimals, separator);
    fillFloats(t.txt_I_Angle, block, 464, kWideDecimals, separator);
    fillFloats(t.txt_PF_Result, block, 436, kWideDecimals, separator);
    fillFloats(t.txt_V_N, block, 340, kWideDecimals, separator);
    fillFloats(t.txt_V_B, block, 356, kWideDecimals, separator);
    fillFloats(t.txt_kWh, block, 480, kPowerDecimals, separator);
    return t;
}

std::optional<QString> displayItemListText(QByteArrayView block) {
    if (block.size() < kPollBlockBytes) return std::nullopt;
    QString text = QStringLiteral("Display Item  : \r\n");
    for (int position = 1; position <= 50; ++position) {
        // Low byte of holding register 4177 + position.
        const std::uint8_t code = byteAt(block, 165 + 2 * (position - 1));
        if (const auto name = displayItemName(code))
            text += QString::number(position) + QStringLiteral(" : ") + *name + u'(' +
                    QString::number(code) + QStringLiteral(")\r\n");
    }
    return text;
}

std::optional<ParameterTexts> decodeParameters(QByteArrayView block, bool displayItemRefresh) {
    if (block.size() < kPollBlockBytes) return std::nullopt;
    ParameterTexts t;
    t.Text5 = clockText(block);
    t.Text3 = serialText(block);
    // Holding 4148/4163, 4149/4164, 4150.., 4165..; input 4496..4501.
    fillCounts(t.Text_LP_Data_Counter, block, [](int g) { return 104 + 30 * g; });
    fillCounts(t.Text_LP_interval, block, [](int g) { return 106 + 30 * g; });
    fillCounts(t.Text_LP_G1_Data, block, [](int i) { return 108 + 2 * i; });
    fillCounts(t.Text_LP_G2_Data, block, [](int i) { return 138 + 2 * i; });
    fillCounts(t.Text_Valid_int_num, block, [](int g) { return 552 + 2 * g; });
    fillCounts(t.Text_Max_int_num, block, [](int g) { return 556 + 2 * g; });
    t.LP_Begin_Count = {double(registerAt(block, 560)), double(registerAt(block, 562))};
    t.txt_Wiring = wiringText(byteAt(block, 477));
    t.txt_Phasor = phasorText(byteAt(block, 479));
    if (displayItemRefresh) t.txt_Display_Item = displayItemListText(block);
    return t;
}

std::optional<PollBlockTexts> decodePollBlock(QByteArrayView block, bool displayItemRefresh,
                                              QChar separator) {
    auto measurements = decodeMeasurements(block, separator);
    auto parameters = decodeParameters(block, displayItemRefresh);
    if (!measurements || !parameters) return std::nullopt;
    return PollBlockTexts{std::move(*measurements), std::move(*parameters)};
}

} // namespace kv

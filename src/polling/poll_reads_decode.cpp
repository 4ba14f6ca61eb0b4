/*
 * Formats the values of the single reads that follow the poll block. Each text function first
 * checks that its read is present in the values and returns nothing otherwise. The decode
 * functions run raw bytes through readValues and hand the result to the matching text function, so
 * a short reply ends in that same check.
 */
#include "polling/poll_reads_decode.h"

#include "polling/number_format.h"

namespace kv {

namespace {

QString text(const MeterValues& v, std::size_t q, QChar separator) {
    return formatFixed(v.shown(q), meterQuantities()[q].decimals, separator);
}

// Starting from empty values means that the fields of other reads stay unset.
MeterValues readValues(QuantityRead read, QByteArrayView rx) {
    MeterValues v;
    decodeRead(v, read, rx);
    return v;
}

} // namespace

std::optional<QString> frequencyText(const MeterValues& v, QChar separator) {
    if (!v.frequency) return std::nullopt;
    return text(v, quantity::kFrequency, separator);
}

std::optional<PhaseEnergyTexts>
phaseEnergyTexts(const MeterValues& v, const TextArray<0, 4>& totalsShown, QChar separator) {
    if (!v.phaseEnergy) return std::nullopt;
    PhaseEnergyTexts t;
    // The index runs through five kinds for one phase before the next: i = 7 is phase 1, kind 2,
    // and goes to control 12.
    for (int i = 0; i < 15; ++i)
        t(5 + i) = text(v, quantity::kPhaseEnergies + static_cast<std::size_t>(i), separator);
    // The totals are copied as text and not formatted again, so both columns match exactly.
    for (int j = 0; j < 5; ++j)
        t(20 + j) = totalsShown(j);
    return t;
}

std::optional<RatioTexts> ratioTexts(const MeterValues& v, QChar separator) {
    // Both ratios must be present; one alone gives no texts.
    if (!v.ptRatio || !v.ctRatio) return std::nullopt;
    return RatioTexts{text(v, quantity::kPtRatio1, separator),
                      text(v, quantity::kCtRatio, separator)};
}

std::optional<QString> ptRatio2Text(const MeterValues& v, QChar separator) {
    if (!v.ptRatio2) return std::nullopt;
    return text(v, quantity::kPtRatio2, separator);
}

std::optional<QString> decodeFrequency(QByteArrayView rx, QChar separator) {
    return frequencyText(readValues(QuantityRead::Frequency, rx), separator);
}

std::optional<PhaseEnergyTexts>
decodePhaseEnergy(QByteArrayView rx, const TextArray<0, 4>& totalsShown, QChar separator) {
    return phaseEnergyTexts(readValues(QuantityRead::PhaseEnergy, rx), totalsShown, separator);
}

std::optional<RatioTexts> decodeRatios(QByteArrayView rx, QChar separator) {
    return ratioTexts(readValues(QuantityRead::Ratios, rx), separator);
}

std::optional<QString> decodePtRatio2(QByteArrayView rx, QChar separator) {
    return ptRatio2Text(readValues(QuantityRead::PtRatio2, rx), separator);
}

} // namespace kv

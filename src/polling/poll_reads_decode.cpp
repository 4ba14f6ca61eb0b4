#include "polling/poll_reads_decode.h"

#include "polling/block_bytes.h"
#include "polling/number_format.h"

namespace kv {

namespace {
constexpr qsizetype kFloatBytes = 4;
constexpr qsizetype kPhaseEnergyBytes = 60;
constexpr qsizetype kRatioBytes = 4;
} // namespace

std::optional<QString> decodeFrequency(QByteArrayView rx, QChar separator) {
    if (rx.size() < kFloatBytes) return std::nullopt;
    return formatFixed(floatAt(rx, 0), 2, separator);
}

std::optional<PhaseEnergyTexts>
decodePhaseEnergy(QByteArrayView rx, const TextArray<0, 4>& totalsShown, QChar separator) {
    if (rx.size() < kPhaseEnergyBytes) return std::nullopt;
    PhaseEnergyTexts t;
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 5; ++j)
            t(5 + 5 * k + j) = formatFixed(floatAt(rx, 12 * j + 4 * k), 7, separator);
    for (int j = 0; j < 5; ++j)
        t(20 + j) = totalsShown(j);
    return t;
}

std::optional<RatioTexts> decodeRatios(QByteArrayView rx, QChar separator) {
    if (rx.size() < kRatioBytes) return std::nullopt;
    return RatioTexts{formatFixed(registerAt(rx, 0) / 10.0, 1, separator),
                      formatFixed(registerAt(rx, 2), 1, separator)};
}

std::optional<QString> decodePtRatio2(QByteArrayView rx, QChar separator) {
    if (rx.size() < kFloatBytes) return std::nullopt;
    return formatFixed(floatAt(rx, 0), 4, separator);
}

} // namespace kv

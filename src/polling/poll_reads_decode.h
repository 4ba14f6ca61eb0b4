#pragma once

#include "meter/meter_values.h"
#include "polling/text_array.h"

#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <optional>

namespace kv {

// The texts of reads 6 to 9 of a pass, from its values (each nothing when the
// values lack that read), or from a read's data as it stands at Rx_Buffer
// index 0 (nothing when it is shorter than its read).

// Read 6 (input 4222/4223): txtFrequency, "0.00".
std::optional<QString> frequencyText(const MeterValues& values, QChar decimalSeparator);
std::optional<QString> decodeFrequency(QByteArrayView rx, QChar decimalSeparator);

// Read 7 (input 4308..4337) gives txt_kWh(5..19): energy kind j (kWh+, kWh-,
// kvarh+, kvarh-, kVAh) of phase k is at bytes 12j + 4k and goes to
// txt_kWh(5 + 5k + j), "0.0000000". txt_kWh(20..24), the TOTAL column, are
// copies of the texts txt_kWh(0..4) show, passed in as `totalsShown`.
using PhaseEnergyTexts = TextArray<5, 24>;
std::optional<PhaseEnergyTexts> phaseEnergyTexts(const MeterValues& values,
                                                 const TextArray<0, 4>& totalsShown,
                                                 QChar decimalSeparator);
std::optional<PhaseEnergyTexts>
decodePhaseEnergy(QByteArrayView rx, const TextArray<0, 4>& totalsShown, QChar decimalSeparator);

// Read 8 (holding 4129, 4130): PT ratio 1 in tenths and the CT ratio, both
// unsigned, shown "0.0".
struct RatioTexts {
    QString txt_PTRatio;
    QString txt_CTRatio;
};
std::optional<RatioTexts> ratioTexts(const MeterValues& values, QChar decimalSeparator);
std::optional<RatioTexts> decodeRatios(QByteArrayView rx, QChar decimalSeparator);

// Read 9 (holding 17554/17555): txtPTRatio2, "0.0000".
std::optional<QString> ptRatio2Text(const MeterValues& values, QChar decimalSeparator);
std::optional<QString> decodePtRatio2(QByteArrayView rx, QChar decimalSeparator);

} // namespace kv

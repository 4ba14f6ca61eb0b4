#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <array>
#include <cstddef>
#include <optional>

namespace kv {

// The read of a pass that brings a quantity.
enum class QuantityRead { PollBlock, Frequency, PhaseEnergy, Ratios, PtRatio2 };

// How its bytes make a number.
enum class QuantityForm {
    Float,  // a float of the wire (two registers, the low-order one first)
    Tenths, // an unsigned register in tenths
    Count,  // an unsigned register as it is
};

// One number the meter reports: the one name every output gives it.
struct MeterQuantity {
    QString key;     // json key, csv column, influx field, trend recording column; stable
    QString caption; // the window's caption for its box ("Voltage-B AB")
    QString unit;    // empty when it has none
    int decimals;    // the window's format: "0.00000" is 5, a whole number 0
    QuantityRead read;
    qsizetype byte; // its first byte in that read's data
    QuantityForm form;
};

// The quantities in the window's order: the "Real time Data" page, the
// frequency, the energies, the phase energies of the Total kWh page, the
// ratios and the load-profile counts.
inline constexpr std::size_t kQuantityCount = 66;
const std::array<MeterQuantity, kQuantityCount>& meterQuantities();

// Where each run starts in that list. Phase runs hold a, b, c, then the
// average or total.
namespace quantity {
inline constexpr std::size_t kPhaseVoltages = 0; // V-N a, b, c, avg
inline constexpr std::size_t kCurrents = 4;
inline constexpr std::size_t kActivePower = 8; // kW a, b, c, total
inline constexpr std::size_t kReactivePower = 12;
inline constexpr std::size_t kApparentPower = 16;
inline constexpr std::size_t kPowerFactors = 20;
inline constexpr std::size_t kLineVoltages = 24; // V-L ab, bc, ca, avg
inline constexpr std::size_t kVoltageAngles = 28;
inline constexpr std::size_t kCurrentAngles = 31;
inline constexpr std::size_t kFrequency = 34;
inline constexpr std::size_t kEnergies = 35; // kWh+, kWh-, kvarh+, kvarh-, kVAh
// Energy kind j of phase k (a, b, c) is kPhaseEnergies + 5 k + j.
inline constexpr std::size_t kPhaseEnergies = 40;
inline constexpr std::size_t kPtRatio1 = 55;
inline constexpr std::size_t kPtRatio2 = 56;
inline constexpr std::size_t kCtRatio = 57;
// Group g (0, 1): data counter, interval, valid intervals, max intervals.
inline constexpr std::size_t kLpCounts = 58;
// The live measurements, the ones the trend plots: everything before the ratios.
inline constexpr std::size_t kLiveCount = kPtRatio1;
} // namespace quantity

// The index of the quantity with `key`; nothing for an unknown key.
std::optional<std::size_t> quantityIndex(QStringView key);

} // namespace kv

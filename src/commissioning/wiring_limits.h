#pragma once

#include <QString>
#include <array>
#include <cstddef>

namespace kv {

// Every threshold and tolerance the wiring check and the cross-checks use.
enum class Limit {
    MissingVoltage,   // % of the highest voltage
    LowVoltage,       // % of the highest voltage
    LoadCurrent,      // A on the CT's secondary side
    MissingCurrent,   // % of the highest current
    ReversedAngle,    // degrees
    AngleTolerance,   // degrees
    MinPowerFactor,   // |PF|
    VoltageUnbalance, // %
    CurrentUnbalance, // %
    MinFrequency,     // Hz
    MaxFrequency,     // Hz
    ValueTolerance,   // %
    EnergyTolerance,  // %
    ClockDrift,       // s
    Count
};
inline constexpr std::size_t kLimitCount = static_cast<std::size_t>(Limit::Count);

// A row of the table as the window and the report show it.
struct LimitRow {
    Limit limit;
    const char* meaning;
    double value;
    const char* unit;
    int decimals;
};

// The one table: what each limit means and its value.
inline constexpr std::array<LimitRow, kLimitCount> kLimitTable{{
    {Limit::MissingVoltage, "Voltage missing: below this share of the highest phase voltage", 10,
     "%", 0},
    {Limit::LowVoltage, "Voltage low: below this share of the highest phase voltage", 85, "%", 0},
    {Limit::LoadCurrent,
     "A phase carries load from this current (secondary side, times the CT ratio)", 0.05, "A", 2},
    {Limit::MissingCurrent, "Current missing: below this share of the highest current", 5, "%", 0},
    {Limit::ReversedAngle, "Current reversed: angle to its own voltage beyond plus or minus", 90,
     "°", 0},
    {Limit::AngleTolerance,
     "Angle tolerance: voltages 120° apart, currents turned or swapped by 120°", 30, "°", 0},
    {Limit::MinPowerFactor, "Power factor low: below", 0.8, "", 2},
    {Limit::VoltageUnbalance, "Voltage unbalance (largest deviation from the mean) above", 2, "%",
     1},
    {Limit::CurrentUnbalance, "Current unbalance (largest deviation from the mean) above", 25, "%",
     0},
    {Limit::MinFrequency, "Frequency below", 45, "Hz", 0},
    {Limit::MaxFrequency, "Frequency above", 65, "Hz", 0},
    {Limit::ValueTolerance,
     "Cross-checks of powers, voltages, totals and averages: disagreement above", 2, "%", 1},
    {Limit::EnergyTolerance, "Phase energies against the TOTAL column: disagreement above", 0.1,
     "%", 1},
    {Limit::ClockDrift, "Clock drift: PC clock minus meter clock beyond plus or minus", 60, "s", 0},
}};

// The values in use, the table's unless a caller (a test) changes one.
class WiringLimits {
  public:
    WiringLimits() {
        for (std::size_t i = 0; i < kLimitCount; ++i)
            values_[i] = kLimitTable[i].value;
    }
    double operator[](Limit l) const { return values_[static_cast<std::size_t>(l)]; }
    void set(Limit l, double v) { values_[static_cast<std::size_t>(l)] = v; }

  private:
    std::array<double, kLimitCount> values_{};
};

// "0.05 A", "2.0 %", "90°" for the row of `l`.
QString limitValueText(const WiringLimits& limits, Limit l);

} // namespace kv

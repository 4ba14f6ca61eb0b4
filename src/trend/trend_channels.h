#pragma once

#include "polling/meter_values.h"

#include <array>
#include <cstddef>

namespace kv {

// One live value the trend can plot and record: a box of the "Real time Data"
// page or of the phase energies.
struct TrendChannel {
    const char* name;
    const char* unit; // empty for the power factors
};

// V-N 4, V-L 4, current 4, kW 4, kvar 4, kVA 4, PF 4, angles 3 + 3,
// frequency, energies 5, phase energies 15.
inline constexpr std::size_t kTrendChannelCount = 55;

// The channels in a fixed order; a channel's index is its identity in the
// history, the chart and the recorded file.
const std::array<TrendChannel, kTrendChannelCount>& trendChannels();

// "V-N a (V)", "PF a": the name with its unit, as the file's header and the
// chart's legend show it.
QString trendChannelLabel(std::size_t channel);

// The meter sends 32-bit floats; the trend keeps them as such.
using TrendSample = std::array<float, kTrendChannelCount>;

// A pass's values in channel order; a value the pass did not bring (the
// frequency or the phase energies of a pass that stopped early) is NaN.
TrendSample trendSample(const MeterValues& values);

} // namespace kv

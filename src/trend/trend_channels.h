#pragma once

#include "meter/meter_values.h"
#include "meter/quantities.h"

#include <array>
#include <cstddef>

namespace kv {

// The live values the trend can plot and record: the boxes of the "Real time
// Data" page, the frequency, the energies and the phase energies, named as in
// the meter's quantity list.
inline constexpr std::size_t kTrendChannelCount = quantity::kLiveCount;

// The channels in a fixed order (the voltages together, then the currents,
// the powers, the power factors, the angles, the frequency, the energies and
// the phase energies); a channel's index is its identity in the history, the
// chart and the recorded file.
const MeterQuantity& trendChannel(std::size_t channel);
// The quantity (its index in meterQuantities()) of a channel.
std::size_t trendQuantity(std::size_t channel);

// "Voltage-N A (V)", "PF A": the caption with its unit, as the chart's legend
// and the channel list show it.
QString trendChannelLabel(std::size_t channel);

// The meter sends 32-bit floats; the trend keeps them as such.
using TrendSample = std::array<float, kTrendChannelCount>;

// A pass's values in channel order, as the window shows them; a value the
// pass did not bring (the frequency or the phase energies of a pass that
// stopped early) is NaN.
TrendSample trendSample(const MeterValues& values);

} // namespace kv

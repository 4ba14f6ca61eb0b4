/*
 * Builds a table from trend channel to quantity index at compile time and reads through it for
 * lookups, labels and samples. As all of these use the one table, a channel's label and its place
 * in a sample stay lined up.
 */
#include "trend/trend_channels.h"

#include <limits>

namespace kv {

namespace {

// The list keeps the window's order, where V-L follows the power factors.
constexpr std::array<std::size_t, kTrendChannelCount> order() {
    using namespace quantity;
    std::array<std::size_t, kTrendChannelCount> o{};
    std::size_t at = 0;
    const auto run = [&](std::size_t first, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            o[at++] = first + i;
    };
    // The four runs must add up to kTrendChannelCount: kOrder is constexpr, so a write past the
    // array's end fails to compile, while a shortfall would leave zeros that repeat quantity 0.
    run(kPhaseVoltages, 4);
    run(kLineVoltages, 4);
    run(kCurrents, kLineVoltages - kCurrents);
    run(kVoltageAngles, kLiveCount - kVoltageAngles);
    return o;
}
constexpr std::array<std::size_t, kTrendChannelCount> kOrder = order();

} // namespace

std::size_t trendQuantity(std::size_t channel) {
    // at() throws std::out_of_range for a channel past the end.
    return kOrder.at(channel);
}

const MeterQuantity& trendChannel(std::size_t channel) {
    return meterQuantities()[trendQuantity(channel)];
}

QString trendChannelLabel(std::size_t channel) {
    const MeterQuantity& c = trendChannel(channel);
    return c.unit.isEmpty() ? c.caption : QStringLiteral("%1 (%2)").arg(c.caption, c.unit);
}

TrendSample trendSample(const MeterValues& v) {
    TrendSample s;
    for (std::size_t c = 0; c < s.size(); ++c) {
        const std::size_t q = kOrder[c];
        s[c] = v.quantities[q] ? static_cast<float>(v.shown(q))
                               : std::numeric_limits<float>::quiet_NaN();
    }
    return s;
}

} // namespace kv

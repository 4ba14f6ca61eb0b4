#include "trend/trend_channels.h"

#include <cmath>
#include <limits>

namespace kv {

namespace {

constexpr std::array<TrendChannel, kTrendChannelCount> kChannels{{
    {"V-N a", "V"},        {"V-N b", "V"},        {"V-N c", "V"},        {"V-N avg", "V"},
    {"V-L ab", "V"},       {"V-L bc", "V"},       {"V-L ca", "V"},       {"V-L avg", "V"},
    {"I a", "A"},          {"I b", "A"},          {"I c", "A"},          {"I avg", "A"},
    {"kW a", "kW"},        {"kW b", "kW"},        {"kW c", "kW"},        {"kW total", "kW"},
    {"kvar a", "kvar"},    {"kvar b", "kvar"},    {"kvar c", "kvar"},    {"kvar total", "kvar"},
    {"kVA a", "kVA"},      {"kVA b", "kVA"},      {"kVA c", "kVA"},      {"kVA total", "kVA"},
    {"PF a", ""},          {"PF b", ""},          {"PF c", ""},          {"PF avg", ""},
    {"Angle-V a", "deg"},  {"Angle-V b", "deg"},  {"Angle-V c", "deg"},  {"Angle-I a", "deg"},
    {"Angle-I b", "deg"},  {"Angle-I c", "deg"},  {"Frequency", "Hz"},   {"kWh+", "kWh"},
    {"kWh-", "kWh"},       {"kvarh+", "kvarh"},   {"kvarh-", "kvarh"},   {"kVAh", "kVAh"},
    {"kWh+ a", "kWh"},     {"kWh- a", "kWh"},     {"kvarh+ a", "kvarh"}, {"kvarh- a", "kvarh"},
    {"kVAh a", "kVAh"},    {"kWh+ b", "kWh"},     {"kWh- b", "kWh"},     {"kvarh+ b", "kvarh"},
    {"kvarh- b", "kvarh"}, {"kVAh b", "kVAh"},    {"kWh+ c", "kWh"},     {"kWh- c", "kWh"},
    {"kvarh+ c", "kvarh"}, {"kvarh- c", "kvarh"}, {"kVAh c", "kVAh"},
}};

template <std::size_t N>
std::size_t put(TrendSample& out, std::size_t at, const std::array<double, N>& values) {
    for (double v : values)
        out[at++] = static_cast<float>(v);
    return at;
}

} // namespace

const std::array<TrendChannel, kTrendChannelCount>& trendChannels() {
    return kChannels;
}

QString trendChannelLabel(std::size_t channel) {
    const TrendChannel& c = kChannels.at(channel);
    const QString name = QString::fromLatin1(c.name);
    return *c.unit ? QStringLiteral("%1 (%2)").arg(name, QLatin1String(c.unit)) : name;
}

TrendSample trendSample(const MeterValues& v) {
    TrendSample s;
    s.fill(std::numeric_limits<float>::quiet_NaN());
    std::size_t at = 0;
    at = put(s, at, v.phaseVoltage);
    at = put(s, at, v.lineVoltage);
    at = put(s, at, v.current);
    at = put(s, at, v.kW);
    at = put(s, at, v.kvar);
    at = put(s, at, v.kVA);
    at = put(s, at, v.pf);
    at = put(s, at, v.voltageAngle);
    at = put(s, at, v.currentAngle);
    if (v.frequency) s[at] = static_cast<float>(*v.frequency);
    at = put(s, at + 1, v.energy);
    if (v.phaseEnergy)
        for (const auto& phase : *v.phaseEnergy)
            at = put(s, at, phase);
    return s;
}

} // namespace kv

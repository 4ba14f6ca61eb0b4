#pragma once

#include "commissioning/wiring_finding.h"
#include "commissioning/wiring_limits.h"
#include "meter/meter_values.h"

#include <array>

namespace kv {

// What the meter is set to measure: the wiring setting (holding 4100), or for
// "Auto" the wiring the meter reports it works with (input 4292).
struct WiringLayout {
    int wiring = 5;                 // 1 1P2W, 2 1P3W, 3 3P3W 2CT, 4 3P3W 3CT, 5 3P4W
    std::array<bool, 3> voltages{}; // phases whose phase-to-neutral voltage counts
    std::array<bool, 3> currents{}; // phases with a CT
    bool threePhase() const { return wiring >= 3; }
    bool fourWire() const { return wiring == 5; }
};
WiringLayout wiringLayout(const MeterValues& v);

// The wiring findings of one pass's values, in the order a technician works
// through them: voltages, currents, angles, power factor, unbalance, frequency,
// phase sequence, wiring setting. Angles are read the way the meter counts
// them (angleConvention()). Nothing on a healthy installation.
QList<Finding> wiringFindings(const MeterValues& v, const WiringLimits& limits);

} // namespace kv

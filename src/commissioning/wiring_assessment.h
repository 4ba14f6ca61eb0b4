#pragma once

#include "commissioning/clock_drift.h"
#include "commissioning/wiring_finding.h"
#include "commissioning/wiring_limits.h"
#include "polling/meter_values.h"

#include <QDateTime>
#include <optional>

namespace kv {

// Everything the wiring check says about one pass.
struct WiringAssessment {
    QDateTime pcTime; // when the pass ended, the PC's local clock
    MeterValues values;
    WiringLimits limits;
    std::optional<ClockDrift> drift;
    QList<Finding> findings; // the wiring, the cross-checks, then the clock
};

WiringAssessment assessWiring(const MeterValues& values, const WiringLimits& limits,
                              const QDateTime& pcTime);

} // namespace kv

#pragma once

#include "commissioning/angle_convention.h"
#include "commissioning/clock_drift.h"
#include "commissioning/cross_checks.h"
#include "commissioning/wiring_finding.h"
#include "commissioning/wiring_limits.h"
#include "meter/meter_values.h"

#include <QDateTime>
#include <optional>

namespace kv {

// Everything the wiring check says about one pass.
struct WiringAssessment {
    QDateTime pcTime; // when the pass ended, the PC's local clock
    MeterValues values;
    WiringLimits limits;
    std::optional<ClockDrift> drift;
    AngleReading angles;          // how the checks read the meter's angles
    KvaSum kvaSum = KvaSum::Both; // how the meter makes its total kVA
    QList<Finding> findings;      // the wiring, the cross-checks, then the clock
};

WiringAssessment assessWiring(const MeterValues& values, const WiringLimits& limits,
                              const QDateTime& pcTime);

} // namespace kv

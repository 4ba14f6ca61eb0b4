#pragma once

#include "commissioning/wiring_finding.h"
#include "commissioning/wiring_limits.h"
#include "meter/meter_values.h"

namespace kv {

// The meter's own numbers checked against each other, per phase and in total:
// kW = V·A·PF, kVA² = kW² + kvar², totals = sums of the phases (kVA as the
// vector or the arithmetic sum), averages = means of the phases (PF as
// kW/kVA or the mean), V-L = √3·V-N on a balanced 3P4W system, and the phase
// energies adding up to the TOTAL column. Each disagreement beyond its
// tolerance is one warning naming the value, the relation and the percentage.
QList<Finding> crossChecks(const MeterValues& v, const WiringLimits& limits);

// How the meter makes its total kVA: √(ΣkW² + Σkvar²) or the phases' kVA
// added up. Either is common practice; Both when the pass cannot tell them
// apart (the phases at one PF), Neither when the total fits no definition.
enum class KvaSum { Vector, Arithmetic, Both, Neither };
KvaSum kvaSum(const MeterValues& v, const WiringLimits& limits);
QString kvaSumText(KvaSum sum); // for the report

} // namespace kv

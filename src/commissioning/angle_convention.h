#pragma once

#include "commissioning/wiring_limits.h"
#include "meter/meter_values.h"

#include <QString>

namespace kv {

// Which way the meter counts its angles. Counter-clockwise: with sequence ABC
// the voltage of B stands at 240° and a lagging current at a smaller angle
// than its voltage. Clockwise: B at 120° and a lagging current at a larger
// angle. Meters of both kinds are in the field.
enum class AngleConvention { CounterClockwise, Clockwise };

// The convention a pass's values show, and what showed it.
struct AngleReading {
    AngleConvention convention = AngleConvention::CounterClockwise;
    bool fromKvar = false;     // the signs of the phases' kvar against their angles
    bool fromSequence = false; // the phase-sequence code against the voltage angles
    // +1 counter-clockwise, -1 clockwise: lag = sign × (angle V - angle I).
    double sign() const { return convention == AngleConvention::Clockwise ? -1.0 : 1.0; }
};

// The convention from what the meter says about itself. A consumer's current
// that lags has positive kvar, so each loaded phase with reactive power tells
// the direction of its angles; without load, the phase-sequence code (1 ABC,
// 2 CBA) together with the order of the voltage angles does. The kvar signs
// win when the two disagree (the code then disagrees with the angles, which
// the wiring check reports); with neither, counter-clockwise is assumed.
AngleReading angleConvention(const MeterValues& v, const WiringLimits& limits);

// "counter-clockwise (a lagging current at a smaller angle than its voltage),
// from the kvar signs and the phase-sequence code"
QString angleConventionText(const AngleReading& reading);

} // namespace kv

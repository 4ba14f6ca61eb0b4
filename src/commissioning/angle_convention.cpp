/*
 * Works out which way a meter counts its angles from two separate signs. Each loaded phase with
 * enough reactive power votes by comparing the sign of its kvar with the sine of its voltage angle
 * minus its current angle; apart from that, the phase-sequence code is held against the order of
 * the voltage angles. The kvar majority decides, a tie falls to the sequence, and with neither the
 * default stands. The flags set on the way let the text say what the answer rests on.
 */
#include "commissioning/angle_convention.h"

#include "commissioning/wiring_finding.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv {

namespace {

// A sine this small says nothing about a direction: PF 1 or a reversed CT.
constexpr double kSmallestSine = 0.02;

// 1 when the voltage angles read counter-clockwise put the phases in order
// ABC, 2 for CBA, 0 for neither.
int counterClockwiseSequence(const MeterValues& v, double tolerance) {
    // Voltages at 0°, 240° and 120° give b = -120 and c = 120, so 1 (ABC); 0°, 120° and 240° give
    // 2.
    const double b = wrap180(v.voltageAngle[1] - v.voltageAngle[0]);
    const double c = wrap180(v.voltageAngle[2] - v.voltageAngle[0]);
    const auto near = [tolerance](double a, double target) {
        return std::abs(wrap180(a - target)) <= tolerance;
    };
    if (near(b, -120) && near(c, 120)) return 1;
    if (near(b, 120) && near(c, -120)) return 2;
    return 0;
}

} // namespace

AngleReading angleConvention(const MeterValues& v, const WiringLimits& limits) {
    // The limit is scaled by the CT ratio before it is compared with the phase currents; an
    // unknown ratio counts as 1.
    const double load = limits[Limit::LoadCurrent] * v.ctRatio.value_or(1);
    int ccw = 0, cw = 0;
    for (int k = 0; k < 3; ++k) {
        if (v.phaseVoltage[k] <= 0 || v.current[k] < load || v.kVA[k] <= 0) continue;
        // Below 2 % of the kVA the sign of kvar may be mere noise: at 10 kVA, less than 0.2 kvar
        // casts no vote.
        if (std::abs(v.kvar[k]) < kSmallestSine * v.kVA[k]) continue;
        // With the voltage at 0° and the current at -30° the sine is +0.5; positive kvar then
        // votes counter-clockwise, negative kvar clockwise.
        const double s =
            std::sin((v.voltageAngle[k] - v.currentAngle[k]) * std::numbers::pi / 180.0);
        if (std::abs(s) < kSmallestSine) continue;
        ((s > 0) == (v.kvar[k] > 0) ? ccw : cw) += 1;
    }
    AngleReading r;
    int sequenceVote = 0; // +1 counter-clockwise, -1 clockwise
    const double top = std::max({v.phaseVoltage[0], v.phaseVoltage[1], v.phaseVoltage[2]});
    // A missing phase has no meaningful angle, so the sequence counts only when all three voltages
    // are there. Testing top first also avoids a division by zero.
    bool allThere = top > 0;
    for (int k = 0; k < 3 && allThere; ++k)
        allThere = 100.0 * v.phaseVoltage[k] / top >= limits[Limit::MissingVoltage];
    const int seen = allThere ? counterClockwiseSequence(v, limits[Limit::AngleTolerance]) : 0;
    // Reading clockwise angles as counter-clockwise swaps ABC and CBA, so a mismatch with the code
    // is a vote for clockwise.
    if (seen != 0 && (v.phaseSequenceCode == 1 || v.phaseSequenceCode == 2))
        sequenceVote = seen == v.phaseSequenceCode ? 1 : -1;

    // A tie, such as one vote each, counts as no answer from kvar.
    if (ccw != cw) {
        r.convention = ccw > cw ? AngleConvention::CounterClockwise : AngleConvention::Clockwise;
        r.fromKvar = true;
        r.fromSequence = sequenceVote == (ccw > cw ? 1 : -1);
    } else if (sequenceVote != 0) {
        r.convention =
            sequenceVote > 0 ? AngleConvention::CounterClockwise : AngleConvention::Clockwise;
        r.fromSequence = true;
    }
    return r;
}

QString angleConventionText(const AngleReading& r) {
    const QString way =
        r.convention == AngleConvention::Clockwise
            ? QStringLiteral("clockwise (a lagging current at a larger angle than its voltage)")
            : QStringLiteral(
                  "counter-clockwise (a lagging current at a smaller angle than its voltage)");
    if (r.fromKvar && r.fromSequence)
        return way + QStringLiteral(", from the kvar signs and the phase-sequence code");
    if (r.fromKvar) return way + QStringLiteral(", from the kvar signs");
    if (r.fromSequence)
        return way + QStringLiteral(", from the phase-sequence code and the voltage angles");
    return way + QStringLiteral(", assumed: the values show neither way");
}

} // namespace kv

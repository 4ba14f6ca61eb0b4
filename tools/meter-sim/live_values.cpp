/*
 * Computes one set of three-phase measurements from its arguments alone, so equal arguments give
 * equal values. Sine swings set each phase's voltage, current and power factor; the wiring faults
 * then alter magnitudes and angles, and powers, line voltages and totals follow from the altered
 * phasors. The clockwise conversion comes last because the calculations before it need
 * counter-clockwise angles.
 */
#include "live_values.h"

#include <cmath>
#include <numbers>

namespace kv::sim {

namespace {

double swing(double seconds, double mean, double amplitude, double period, double phase) {
    return mean + amplitude * std::sin(2.0 * std::numbers::pi * seconds / period + phase);
}

// fmod keeps the sign of its argument, so -18 stays -18 and needs a full turn added to become 342.
double wrapDegrees(double a) {
    const double w = std::fmod(a, 360.0);
    return w < 0 ? w + 360.0 : w;
}

double radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

} // namespace

LiveValues liveValues(double t, double ptRatio, double ctRatio, int phaseSequence,
                      const WiringFaults& faults, const MeterHabits& habits) {
    LiveValues v;
    const std::array<double, 3> u{swing(t, 230.0, 1.8, 47, 0), swing(t, 229.5, 1.6, 53, 1),
                                  swing(t, 230.6, 1.7, 59, 2)};
    const std::array<double, 3> i{swing(t, 5.2, 0.6, 31, 0), swing(t, 4.8, 0.5, 37, 0.5),
                                  swing(t, 5.5, 0.7, 41, 1.5)};
    // The highest peak is 0.98, so acos below gets a valid argument and each current starts out
    // lagging.
    const std::array<double, 3> pf{swing(t, 0.95, 0.03, 67, 0), swing(t, 0.94, 0.025, 71, 1),
                                   swing(t, 0.96, 0.02, 73, 2)};
    // The sequence setting and the fault do not cancel out: either one, or both, puts phase b near
    // 120.
    const double lagB = phaseSequence == 2 || faults.reverseSequence ? 120.0 : 240.0;
    v.voltageAngle = {0.0, swing(t, lagB, 0.2, 29, 0), swing(t, 360.0 - lagB, 0.2, 43, 1)};

    // The installation: each current lags its own voltage by acos(PF).
    std::array<double, 3> iAngle{};
    for (int k = 0; k < 3; ++k) {
        v.phaseVoltage[k] = u[k] * ptRatio;
        v.current[k] = i[k] * ctRatio;
        iAngle[k] = v.voltageAngle[k] - std::acos(pf[k]) * 180.0 / std::numbers::pi;
    }
    // What reaches the meter's terminals: a reversed CT turns its current by
    // 180 degrees, swapped leads exchange two currents, a rotation turns all.
    for (int k = 0; k < 3; ++k) {
        if (faults.reversedCt[k]) iAngle[k] += 180.0;
        if (faults.missingVoltage[k]) v.phaseVoltage[k] = 0.0;
    }
    // Reversal came first, so the 180 degrees of a reversed CT move with its current to the other
    // phase.
    for (const auto& [a, b] : faults.swap) {
        std::swap(v.current[a], v.current[b]);
        std::swap(iAngle[a], iAngle[b]);
    }
    for (int k = 0; k < 3; ++k) {
        iAngle[k] += faults.currentRotation;
        if (faults.missingVoltage[k]) v.voltageAngle[k] = 0.0; // nothing to measure
    }

    double p = 0, q = 0;
    for (int k = 0; k < 3; ++k) {
        const double s = v.phaseVoltage[k] * v.current[k] / 1000.0;
        const double phi = radians(v.voltageAngle[k] - iAngle[k]);
        v.kVA[k] = s;
        v.kW[k] = s * std::cos(phi);
        v.kvar[k] = s * std::sin(phi);
        v.powerFactor[k] = s > 0 ? std::cos(phi) : 1.0;
        v.currentAngle[k] = wrapDegrees(iAngle[k]);
        v.voltageAngle[k] = wrapDegrees(v.voltageAngle[k]);
        p += v.kW[k];
        q += v.kvar[k];
    }
    for (int k = 0; k < 3; ++k) {
        const int n = (k + 1) % 3;
        const double a = radians(v.voltageAngle[k]);
        const double b = radians(v.voltageAngle[n]);
        // The distance between two phasors: 230 V at 0 and 230 V at 240 degrees are 398.4 V apart.
        // With one voltage missing it shrinks to the other phase's voltage.
        v.lineVoltage[k] =
            std::hypot(v.phaseVoltage[k] * std::cos(a) - v.phaseVoltage[n] * std::cos(b),
                       v.phaseVoltage[k] * std::sin(a) - v.phaseVoltage[n] * std::sin(b));
    }
    const auto mean3 = [](const std::array<double, 4>& a) { return (a[0] + a[1] + a[2]) / 3.0; };
    v.phaseVoltage[3] = mean3(v.phaseVoltage);
    v.lineVoltage[3] = mean3(v.lineVoltage);
    v.current[3] = mean3(v.current);
    v.kW[3] = p;
    v.kvar[3] = q;
    // The two ways part when phases flow in opposite directions: 1, 1 and -1 kW without kvar give
    // 3 kVA and PF 0.33 arithmetically, but 1 kVA and PF 1 from the vector sum.
    v.kVA[3] = habits.arithmeticKva ? v.kVA[0] + v.kVA[1] + v.kVA[2] : std::hypot(p, q);
    v.powerFactor[3] = v.kVA[3] > 0 ? p / v.kVA[3] : 1.0;
    if (habits.clockwiseAngles)
        for (int k = 0; k < 3; ++k) {
            v.voltageAngle[k] = wrapDegrees(360.0 - v.voltageAngle[k]);
            v.currentAngle[k] = wrapDegrees(360.0 - v.currentAngle[k]);
        }
    v.frequency = swing(t, 50.0, 0.04, 23, 0);
    return v;
}

} // namespace kv::sim

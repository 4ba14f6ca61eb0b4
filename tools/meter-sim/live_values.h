#pragma once

#include "wiring_faults.h"

#include <array>

namespace kv::sim {

// One set of measurements, primary side, in the units the meter reports
// (V, A, kW, kvar, kVA, degrees, Hz). Index 3 is the average or total.
struct LiveValues {
    std::array<double, 4> phaseVoltage{};
    std::array<double, 4> lineVoltage{}; // a-b, b-c, c-a, average
    std::array<double, 4> current{};
    std::array<double, 4> kW{};
    std::array<double, 4> kvar{};
    std::array<double, 4> kVA{};
    std::array<double, 4> powerFactor{};
    std::array<double, 3> voltageAngle{}; // 0 to 360
    std::array<double, 3> currentAngle{};
    double frequency = 50.0;
};

// How a meter reports what it measures; meters differ in both.
struct MeterHabits {
    // Angles grow clockwise: with sequence ABC the voltage of b at 120, a
    // lagging current at a larger angle than its voltage (kvar still positive).
    bool clockwiseAngles = false;
    // Total kVA as the phases' kVA added up, total PF = total kW / that.
    bool arithmeticKva = false;
};

// The measurements `seconds` after the meter started: slow swings around
// 230 V, about 5 A and PF 0.95 lagging, with the ratios applied. Angles are
// degrees counter-clockwise from the voltage of phase a; with sequence ABC the
// voltage of b stands at 240 and that of c at 120, and a lagging current has a
// smaller angle than its voltage. Per phase, with phi = angle V - angle I:
// S = U I, P = S cos phi, Q = S sin phi (positive lagging), PF = cos phi (1
// without voltage or current); the totals add P and Q and take S from them; the
// line voltages follow from the phase phasors. Phase sequence 2 (CBA) swaps the
// angles of phases b and c. `faults` change what the meter sees (see there),
// `habits` how it reports it.
LiveValues liveValues(double seconds, double ptRatio, double ctRatio, int phaseSequence,
                      const WiringFaults& faults = {}, const MeterHabits& habits = {});

} // namespace kv::sim

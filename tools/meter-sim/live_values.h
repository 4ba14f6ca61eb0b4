#pragma once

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

// The measurements `seconds` after the meter started: slow swings around
// 230 V, about 5 A and PF 0.95 lagging, with the ratios applied. Per phase
// P = U I PF and S^2 = P^2 + Q^2; the totals add P and Q and take S from them;
// the line voltages follow from the phase phasors. Phase sequence 2 (CBA)
// swaps the angles of phases b and c.
LiveValues liveValues(double seconds, double ptRatio, double ctRatio, int phaseSequence);

} // namespace kv::sim

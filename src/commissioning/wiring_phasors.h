#pragma once

#include "commissioning/angle_convention.h"
#include "meter/meter_values.h"

#include <QString>
#include <array>

namespace kv {

// One arrow of the phasor diagram.
struct Phasor {
    QString label; // "Va" .. "Vc", "Ia" .. "Ic"
    bool current = false;
    double angle = 0; // degrees, as the meter reports it
    double magnitude = 0;
    // The tip on a unit circle, counter-clockwise whichever way the meter
    // counts: the magnitude over its kind's scale, so that voltages and
    // currents each fill the diagram on their own scale.
    double x = 0, y = 0;
    // Too short to draw (nothing measured): the label has no arrow to sit by.
    bool missing() const { return x * x + y * y < kShortest * kShortest; }
    static constexpr double kShortest = 0.02;
};

// The six arrows and the scales of the two rings (the value at radius 1).
struct PhasorDiagram {
    std::array<Phasor, 6> vectors; // Va, Vb, Vc, Ia, Ib, Ic
    double voltageScale = 1;
    double currentScale = 1;
    AngleConvention convention = AngleConvention::CounterClockwise; // of the angles' labels
};

// The smallest of 1, 1.5, 2, 2.5, 3, 4, 5, 6, 8 times a power of ten at or above `largest`
// (1 for nothing), so the ring's value reads as a round number.
double roundScale(double largest);

PhasorDiagram phasorDiagram(const MeterValues& v,
                            AngleConvention convention = AngleConvention::CounterClockwise);

// "Vc, Ic" for the arrows too short to draw, empty when all are drawn.
QString missingPhasorsText(const PhasorDiagram& d);

} // namespace kv

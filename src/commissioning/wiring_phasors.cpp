/*
 * Turns one set of meter values into six arrows on a unit circle. phasorDiagram picks one round
 * scale for the voltages and one for the currents, then divides each magnitude by its scale and
 * places the tip at its angle. missingPhasorsText names the arrows that end too near the centre to
 * be drawn.
 */
#include "commissioning/wiring_phasors.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv {

double roundScale(double largest) {
    // The negated comparison also catches NaN, so the scale stays above zero and can be divided
    // by.
    if (!(largest > 0) || !std::isfinite(largest)) return 1;
    const double decade = std::pow(10.0, std::floor(std::log10(largest)));
    // For 230 the decade is 100 and 2.5 is the first step to reach it, giving 250. The small slack
    // keeps a rounding error from skipping an exact step.
    for (const double step : {1.0, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0, 10.0})
        if (step * decade >= largest * (1 - 1e-12)) return step * decade;
    return 10 * decade;
}

PhasorDiagram phasorDiagram(const MeterValues& v, AngleConvention convention) {
    // For a clockwise meter only y is mirrored; p.angle keeps the reported value.
    const double turn = convention == AngleConvention::Clockwise ? -1.0 : 1.0;
    PhasorDiagram d;
    d.convention = convention;
    const auto largest = [](const std::array<double, 4>& x) {
        double top = 0;
        for (int k = 0; k < 3; ++k)
            if (std::isfinite(x[k])) top = std::max(top, x[k]);
        return top;
    };
    d.voltageScale = roundScale(largest(v.phaseVoltage));
    d.currentScale = roundScale(largest(v.current));
    for (int k = 0; k < 6; ++k) {
        const bool current = k >= 3;
        const int phase = k % 3;
        Phasor& p = d.vectors[k];
        p.label = (current ? QStringLiteral("I") : QStringLiteral("V")) + QChar(u'a' + phase);
        p.current = current;
        const double angle = current ? v.currentAngle[phase] : v.voltageAngle[phase];
        const double magnitude = current ? v.current[phase] : v.phaseVoltage[phase];
        // Nothing measured, a negative magnitude or no number: no arrow.
        p.angle = std::isfinite(angle) ? angle : 0.0;
        p.magnitude = std::isfinite(magnitude) ? std::max(0.0, magnitude) : 0.0;
        const double r = p.magnitude / (current ? d.currentScale : d.voltageScale);
        const double a = p.angle * std::numbers::pi / 180.0;
        p.x = r * std::cos(a);
        p.y = turn * r * std::sin(a);
    }
    return d;
}

QString missingPhasorsText(const PhasorDiagram& d) {
    QStringList out;
    for (const Phasor& p : d.vectors)
        if (p.missing()) out << p.label;
    return out.join(QStringLiteral(", "));
}

} // namespace kv

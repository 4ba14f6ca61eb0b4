#include "commissioning/wiring_phasors.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv {

double roundScale(double largest) {
    if (!(largest > 0) || !std::isfinite(largest)) return 1;
    const double decade = std::pow(10.0, std::floor(std::log10(largest)));
    for (const double step : {1.0, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0, 10.0})
        if (step * decade >= largest * (1 - 1e-12)) return step * decade;
    return 10 * decade;
}

PhasorDiagram phasorDiagram(const MeterValues& v) {
    PhasorDiagram d;
    d.voltageScale =
        roundScale(std::max({v.phaseVoltage[0], v.phaseVoltage[1], v.phaseVoltage[2]}));
    d.currentScale = roundScale(std::max({v.current[0], v.current[1], v.current[2]}));
    for (int k = 0; k < 6; ++k) {
        const bool current = k >= 3;
        const int phase = k % 3;
        Phasor& p = d.vectors[k];
        p.label = (current ? QStringLiteral("I") : QStringLiteral("V")) + QChar(u'a' + phase);
        p.current = current;
        p.angle = current ? v.currentAngle[phase] : v.voltageAngle[phase];
        // A meter may report a negative magnitude for nothing measured.
        p.magnitude = std::max(0.0, current ? v.current[phase] : v.phaseVoltage[phase]);
        const double r = p.magnitude / (current ? d.currentScale : d.voltageScale);
        const double a = p.angle * std::numbers::pi / 180.0;
        p.x = r * std::cos(a);
        p.y = r * std::sin(a);
    }
    return d;
}

} // namespace kv

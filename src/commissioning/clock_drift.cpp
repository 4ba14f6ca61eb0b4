#include "commissioning/clock_drift.h"

#include <cmath>

namespace kv {

std::optional<ClockDrift> clockDrift(const QDateTime& pc, const QDateTime& meter,
                                     double limitSeconds) {
    if (!pc.isValid() || !meter.isValid()) return std::nullopt;
    ClockDrift d;
    d.seconds = meter.secsTo(pc);
    d.warning = std::abs(static_cast<double>(d.seconds)) > limitSeconds;
    return d;
}

QString clockDriftText(const ClockDrift& d) {
    if (d.seconds == 0) return QStringLiteral("0 s");
    return QStringLiteral("%1%2 s (%3 is ahead)")
        .arg(d.seconds > 0 ? QStringLiteral("+") : QString())
        .arg(d.seconds)
        .arg(d.seconds > 0 ? QStringLiteral("the PC") : QStringLiteral("the meter"));
}

} // namespace kv

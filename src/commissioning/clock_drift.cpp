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

QString clockDriftLine(const std::optional<ClockDrift>& drift, double limitSeconds) {
    const QString head = QStringLiteral("Clock drift (PC - meter): ");
    if (!drift) return head + QStringLiteral("the meter's clock is not a date");
    if (!drift->warning) return head + clockDriftText(*drift);
    return head + clockDriftText(*drift) +
           QStringLiteral(", beyond %1 s: use \"Time Setting\"").arg(limitSeconds);
}

} // namespace kv

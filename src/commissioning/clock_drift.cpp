/*
 * Measures how far the PC's clock is from the meter's and words the result. The signed seconds and
 * the warning flag are worked out once; the figure, the text and the full line then build on each
 * other, each adding to the one before. The stale line only extends a line built earlier, so its
 * caller has to keep the last good one and its time.
 */
#include "commissioning/clock_drift.h"

#include <cmath>

namespace kv {

std::optional<ClockDrift> clockDrift(const QDateTime& pc, const QDateTime& meter,
                                     double limitSeconds) {
    if (!pc.isValid() || !meter.isValid()) return std::nullopt;
    ClockDrift d;
    // Counted from the meter to the PC, so positive means the PC is ahead: meter 12:00:00 and PC
    // 12:01:15 give +75.
    d.seconds = meter.secsTo(pc);
    // A drift equal to the limit gives no warning: with 60, only 61 s and more do. Converting to
    // double first keeps abs defined for the most negative integer.
    d.warning = std::abs(static_cast<double>(d.seconds)) > limitSeconds;
    return d;
}

QString clockDriftFigure(qint64 seconds) {
    if (seconds == 0) return QStringLiteral("0 s");
    const QString sign = seconds > 0 ? QStringLiteral("+") : QStringLiteral("-");
    // Negated as unsigned, so that the most negative number has a size too.
    const quint64 size =
        seconds > 0 ? quint64(seconds) : quint64(0) - static_cast<quint64>(seconds);
    if (size < 3600) return sign + QString::number(size) + QStringLiteral(" s");
    // 1618225 s gives 18 days, 449 % 24 = 17 hours, 30 minutes and 25 seconds.
    const quint64 days = size / 86400, hours = size / 3600 % 24, minutes = size / 60 % 60,
                  secs = size % 60;
    const auto two = [](quint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QChar(u'0')); };
    QString out = sign;
    // Hours get a leading zero only when days stand before them.
    if (days > 0)
        out += QString::number(days) + QStringLiteral(" d ") + two(hours);
    else
        out += QString::number(hours);
    return out + QStringLiteral(" h ") + two(minutes) + QStringLiteral(" min ") + two(secs) +
           QStringLiteral(" s");
}

QString clockDriftText(const ClockDrift& d) {
    if (d.seconds == 0) return QStringLiteral("0 s");
    return QStringLiteral("%1 (%2 is ahead)")
        .arg(clockDriftFigure(d.seconds),
             d.seconds > 0 ? QStringLiteral("the PC") : QStringLiteral("the meter"));
}

QString staleClockDriftLine(const QString& lastLine, const QDateTime& lastGood) {
    return lastLine +
           QStringLiteral(" (stale since %1)").arg(lastGood.toString(QStringLiteral("HH:mm:ss")));
}

QString clockDriftLine(const std::optional<ClockDrift>& drift, double limitSeconds) {
    const QString head = QStringLiteral("Clock drift (PC - meter): ");
    if (!drift) return head + QStringLiteral("the meter's clock is not a date");
    if (!drift->warning) return head + clockDriftText(*drift);
    return head + clockDriftText(*drift) +
           QStringLiteral(", beyond %1 s: use \"Time Setting\"").arg(limitSeconds);
}

} // namespace kv

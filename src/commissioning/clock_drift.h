#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace kv {

// The PC's clock minus the meter's, both local time, in whole seconds.
struct ClockDrift {
    qint64 seconds = 0;
    bool warning = false; // beyond the limit either way
};

// Nothing when the meter's clock did not make a date. The meter sends whole
// seconds, so a drift within ±1 s is as good as none.
std::optional<ClockDrift> clockDrift(const QDateTime& pc, const QDateTime& meter,
                                     double limitSeconds);

// "+75 s", "-3 s", "0 s"; from an hour on in days, hours, minutes and
// seconds: "+18 d 17 h 30 min 25 s", "-1 h 00 min 05 s".
QString clockDriftFigure(qint64 seconds);

// "+75 s (the PC is ahead)", "-3 s (the meter is ahead)", "0 s".
QString clockDriftText(const ClockDrift& drift);

// The line the windows show: "Clock drift (PC - meter): +75 s (the PC is
// ahead), beyond 60 s: use "Time Setting"", or that the meter's clock is no date.
QString clockDriftLine(const std::optional<ClockDrift>& drift, double limitSeconds);

// The line of a pass that brought no clock: the last good one's, marked
// "stale since 12:00:01" (the PC's time of that read).
QString staleClockDriftLine(const QString& lastLine, const QDateTime& lastGood);

} // namespace kv

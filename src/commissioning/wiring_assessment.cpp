#include "commissioning/wiring_assessment.h"

#include "commissioning/cross_checks.h"
#include "commissioning/wiring_checks.h"

namespace kv {

WiringAssessment assessWiring(const MeterValues& values, const WiringLimits& limits,
                              const QDateTime& pcTime) {
    WiringAssessment a{pcTime, values, limits, {}, wiringFindings(values, limits)};
    a.findings += crossChecks(values, limits);
    a.drift = clockDrift(pcTime, values.meterClock, limits[Limit::ClockDrift]);
    if (a.drift && a.drift->warning)
        a.findings.append(
            {Severity::Warning, QStringLiteral("clock-drift"),
             QStringLiteral("The meter's clock is %1 s off the PC's, beyond %2 s: "
                            "set it with \"Time Setting\".")
                 .arg(std::abs(a.drift->seconds))
                 .arg(limits[Limit::ClockDrift]),
             QStringLiteral("PC %1, meter %2: %3")
                 .arg(pcTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                      values.meterClock.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                      clockDriftText(*a.drift))});
    else if (!a.drift)
        a.findings.append({Severity::Warning, QStringLiteral("clock-invalid"),
                           QStringLiteral("The meter's clock does not make a valid date."),
                           QString()});
    return a;
}

} // namespace kv

/*
 * Builds the full result of one wiring check from one set of meter values. The values are first
 * copied with non-finite numbers neutralised, and that copy feeds the angle convention, the kVA
 * reading, the wiring checks and the cross-checks. The clock is judged last, against the PC time
 * passed in. Findings are appended in that order, led by one that names the values that were no
 * numbers.
 */
#include "commissioning/wiring_assessment.h"

#include "commissioning/cross_checks.h"
#include "commissioning/wiring_checks.h"

#include <QRegularExpression>
#include <cmath>

namespace kv {

namespace {

// The values with every float that is no number (NaN, infinite) set to 0,
// and the names of those, so that the checks judge numbers only.
MeterValues finiteValues(const MeterValues& in, QStringList& bad) {
    // Works on a copy, since the assessment keeps the meter's values as they came.
    MeterValues v = in;
    const auto clean = [&bad](auto& row, const QString& name, const QStringList& parts) {
        for (std::size_t i = 0; i < row.size(); ++i)
            if (!std::isfinite(row[i])) {
                row[i] = 0;
                // value() gives an empty name for an element past the end of `parts`, where an
                // index would be out of bounds.
                bad << name + u' ' + parts.value(qsizetype(i));
            }
    };
    const QStringList phases{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                             QStringLiteral("total")};
    clean(v.phaseVoltage, QStringLiteral("V-N"), phases);
    clean(v.lineVoltage, QStringLiteral("V-L"), phases);
    clean(v.current, QStringLiteral("I"), phases);
    clean(v.kW, QStringLiteral("kW"), phases);
    clean(v.kvar, QStringLiteral("kvar"), phases);
    clean(v.kVA, QStringLiteral("kVA"), phases);
    clean(v.pf, QStringLiteral("PF"), phases);
    clean(v.voltageAngle, QStringLiteral("Angle-V"), phases);
    clean(v.currentAngle, QStringLiteral("Angle-I"), phases);
    clean(v.energy, QStringLiteral("energy"),
          {QStringLiteral("kWh+"), QStringLiteral("kWh-"), QStringLiteral("kvarh+"),
           QStringLiteral("kvarh-"), QStringLiteral("kVAh")});
    // Taken away and not set to 0: a 0 Hz reading would be judged against the frequency limits,
    // while the wiring checks skip an absent one.
    if (v.frequency && !std::isfinite(*v.frequency)) {
        v.frequency.reset();
        bad << QStringLiteral("frequency");
    }
    if (v.phaseEnergy)
        for (std::size_t k = 0; k < 3; ++k)
            clean((*v.phaseEnergy)[k], QStringLiteral("phase %1 energy").arg(phases[qsizetype(k)]),
                  {QStringLiteral("kWh+"), QStringLiteral("kWh-"), QStringLiteral("kvarh+"),
                   QStringLiteral("kvarh-"), QStringLiteral("kVAh")});
    return v;
}

} // namespace

WiringAssessment assessWiring(const MeterValues& values, const WiringLimits& limits,
                              const QDateTime& pcTime) {
    QStringList bad;
    const MeterValues numbers = finiteValues(values, bad);
    WiringAssessment a;
    a.pcTime = pcTime;
    // Keeps the unchanged input, so a NaN stays visible here although the checks saw 0 in its
    // place. A voltage counted as 0 can therefore bring a missing-voltage finding beside the
    // not-a-number one.
    a.values = values;
    a.limits = limits;
    if (!bad.isEmpty())
        a.findings.append({Severity::Fault, QStringLiteral("not-a-number"),
                           QStringLiteral("The meter sent values that are no numbers; the checks "
                                          "count them as 0."),
                           bad.join(QStringLiteral(", "))});
    a.angles = angleConvention(numbers, limits);
    a.kvaSum = kvaSum(numbers, limits);
    a.findings += wiringFindings(numbers, limits);
    a.findings += crossChecks(numbers, limits);
    // Gives nothing when the meter's clock makes no valid date, which the last branch below
    // reports. A drift within the limit is kept in the result but adds no finding.
    a.drift = clockDrift(pcTime, values.meterClock, limits[Limit::ClockDrift]);
    // The text says how far the clock is off and so drops the leading sign; the numbers line below
    // carries the full drift text along with both times.
    if (a.drift && a.drift->warning)
        a.findings.append(
            {Severity::Warning, QStringLiteral("clock-drift"),
             QStringLiteral("The meter's clock is %1 off the PC's, beyond %2 s: "
                            "set it with \"Time Setting\".")
                 .arg(clockDriftFigure(a.drift->seconds).remove(QRegularExpression("^[+-]")))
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

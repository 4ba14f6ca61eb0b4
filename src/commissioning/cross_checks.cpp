/*
 * Tests whether the readings of one pass agree with each other and reports each contradiction as a
 * warning. Each check works out an expected figure from other readings, has the distance measured
 * as a percentage of a chosen scale, and passes it on to be reported if it is beyond the
 * tolerance; the energies, with a wider allowance and their own wording, report for themselves. In
 * the arrays of four, indexes 0 to 2 are the phases and 3 is the total or average. The same
 * measure also tells how the meter forms its total kVA.
 */
#include "commissioning/cross_checks.h"

#include "commissioning/wiring_checks.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv {

namespace {

// In the order of the energy columns: the same index picks the name, the total and the phase
// values.
constexpr std::array<const char*, 5> kEnergyNames{"kWh+", "kWh-", "kvarh+", "kvarh-", "kVAh"};

// |meter - expected| as a percentage of `scale`; 0 when there is nothing to
// compare (both zero).
double percentOff(double meter, double expected, double scale) {
    // The zero test comes first, so 0 against 0 is agreement rather than 0/0. A difference with no
    // usable scale counts as 100 %: meter 5 against expected 0 on scale 0.
    const double d = std::abs(meter - expected);
    if (d == 0) return 0;
    return scale > 0 ? 100.0 * d / scale : 100.0;
}

// Keeps references to the values and limits, so both must outlive the object.
class Cross {
  public:
    Cross(const MeterValues& v, const WiringLimits& l) : v_(v), l_(l) {}

    // The findings come out in the order of these calls. The list isn't cleared at the start, so a
    // second run on the same object would report everything twice.
    QList<Finding> run() {
        for (int k = 0; k < 4; ++k) {
            activePower(k);
            apparentPower(k);
        }
        totals();
        averages();
        lineVoltages();
        energies();
        return out_;
    }

  private:
    static QString where(int k) {
        return k == 3 ? QStringLiteral("the total") : QStringLiteral("phase ") + phaseLetter(k);
    }
    // The suffix of a finding's code, kept apart from the wording of where() so that a change of
    // text leaves the codes alone.
    static QString key(int k) { return k == 3 ? QStringLiteral("total") : phaseLetter(k); }

    // `what` and `relation` are fitted into one sentence, so they have to read as its parts;
    // `numbers` carries the figures behind it.
    void disagree(const QString& code, const QString& what, const QString& relation, double pct,
                  double tolerance, const QString& numbers) {
        // A distance equal to the tolerance still passes.
        if (pct <= tolerance) return;
        // One decimal below 9.95 and none from there on, so 9.94 shows as "9.9" and 9.95 as "10",
        // not "10.0".
        out_.append({Severity::Warning, code,
                     QStringLiteral("The meter's %1 disagrees with %2 by %3 %.")
                         .arg(what, relation, fixed(pct, pct < 9.95 ? 1 : 0)),
                     numbers});
    }

    // Small powers are judged against a tenth of the apparent power, so that
    // a PF near 0 does not turn rounding into a large percentage.
    double powerScale(double expected, double apparent) const {
        // At 100 kVA with 1 kW expected the scale is 10 kW, so a reading of 1.5 kW is 5 % off
        // instead of 50 %.
        return std::max(std::abs(expected), 0.1 * std::abs(apparent));
    }

    // The total has no single voltage and current to multiply, so it is tested as kVA·PF, while
    // each phase is tested as U·I·PF.
    void activePower(int k) {
        const double tol = l_[Limit::ValueTolerance];
        if (k < 3) {
            // V × A / 1000 is kVA: 230 V × 10 A is 2.3 kVA, and with PF 0.5 the expected power is
            // 1.15 kW.
            const double ui = v_.phaseVoltage[k] * v_.current[k] / 1000.0;
            const double expected = ui * v_.pf[k];
            disagree(QStringLiteral("kw-vs-uipf:") + key(k), QStringLiteral("kW of ") + where(k),
                     QStringLiteral("U·I·PF"),
                     percentOff(v_.kW[k], expected, powerScale(expected, ui)), tol,
                     QStringLiteral("kW %1; U %2 V × I %3 A × PF %4 = %5 kW")
                         .arg(fixed(v_.kW[k], 4), fixed(v_.phaseVoltage[k], 2),
                              fixed(v_.current[k], 3), fixed(v_.pf[k], 4), fixed(expected, 4)));
        } else {
            const double expected = v_.kVA[3] * v_.pf[3];
            disagree(QStringLiteral("kw-vs-skpf:total"), QStringLiteral("total kW"),
                     QStringLiteral("kVA·PF"),
                     percentOff(v_.kW[3], expected, powerScale(expected, v_.kVA[3])), tol,
                     QStringLiteral("kW %1; kVA %2 × PF %3 = %4 kW")
                         .arg(fixed(v_.kW[3], 4), fixed(v_.kVA[3], 4), fixed(v_.pf[3], 4),
                              fixed(expected, 4)));
        }
    }

    void apparentPower(int k) {
        // 3 kW and 4 kvar give 5 kVA. The squares drop the signs, so exported power is judged like
        // imported.
        const double expected = std::hypot(v_.kW[k], v_.kvar[k]);
        // The larger of the two is the scale, so a meter showing 0 kVA against an expected 5 is
        // 100 % off, and no division by zero arises.
        double pct = percentOff(v_.kVA[k], expected, std::max(expected, std::abs(v_.kVA[k])));
        QString numbers = QStringLiteral("kVA %1; kW %2, kvar %3: √(kW² + kvar²) = %4 kVA")
                              .arg(fixed(v_.kVA[k], 4), fixed(v_.kW[k], 4), fixed(v_.kvar[k], 4),
                                   fixed(expected, 4));
        if (k == 3) {
            // A meter that adds the phases' kVA is right too.
            const double sum = v_.kVA[0] + v_.kVA[1] + v_.kVA[2];
            // The better match counts. With 5 kVA from the total kW and kvar, phases adding up to
            // 5.4 and a meter showing 5.4, the first distance is 7.4 % and the second 0, so
            // nothing is reported.
            pct = std::min(pct, percentOff(v_.kVA[3], sum, std::max(sum, std::abs(v_.kVA[3]))));
            numbers += QStringLiteral("; the phases' kVA add up to %1").arg(fixed(sum, 4));
        }
        disagree(QStringLiteral("kva-vs-pq:") + key(k),
                 (k == 3 ? QStringLiteral("total kVA") : QStringLiteral("kVA of ") + where(k)),
                 k == 3 ? QStringLiteral("both √(kW² + kvar²) and the sum of the phases")
                        : QStringLiteral("√(kW² + kvar²)"),
                 pct, l_[Limit::ValueTolerance], numbers);
    }

    // Holds the total column against the phases. The expected kVA here comes from the phases' kW
    // and kvar, whereas apparentPower uses the meter's own totals.
    void totals() {
        const double tol = l_[Limit::ValueTolerance];
        // The apparent power behind the totals' scale. Phases of +10, -10 and 0.5 kW nearly
        // cancel; a tenth of their summed kVA keeps rounding from looking like a large error.
        const double sumS = v_.kVA[0] + v_.kVA[1] + v_.kVA[2];
        const auto sum = [](const std::array<double, 4>& x) { return x[0] + x[1] + x[2]; };
        const auto numbers = [](const QString& unit, const std::array<double, 4>& x, double s) {
            return QStringLiteral("%1 A %2 + B %3 + C %4 = %5; total %6")
                .arg(unit, fixed(x[0], 4), fixed(x[1], 4), fixed(x[2], 4), fixed(s, 4),
                     fixed(x[3], 4));
        };
        const double p = sum(v_.kW), q = sum(v_.kvar);
        disagree(QStringLiteral("total-kw"), QStringLiteral("total kW"),
                 QStringLiteral("the sum of the phases"),
                 percentOff(v_.kW[3], p, powerScale(p, sumS)), tol,
                 numbers(QStringLiteral("kW"), v_.kW, p));
        disagree(QStringLiteral("total-kvar"), QStringLiteral("total kvar"),
                 QStringLiteral("the sum of the phases"),
                 percentOff(v_.kvar[3], q, powerScale(q, sumS)), tol,
                 numbers(QStringLiteral("kvar"), v_.kvar, q));
        // Meters add kVA as vectors or arithmetically; either is right.
        const double vector = std::hypot(p, q);
        // Each scale has a floor of a tenth of the other sum, because the vector sum can shrink to
        // almost nothing when phases oppose each other.
        const double off = std::min(percentOff(v_.kVA[3], vector, std::max(vector, sumS * 0.1)),
                                    percentOff(v_.kVA[3], sumS, std::max(sumS, vector * 0.1)));
        disagree(QStringLiteral("total-kva"), QStringLiteral("total kVA"),
                 QStringLiteral("the sum of the phases"), off, tol,
                 numbers(QStringLiteral("kVA"), v_.kVA, sumS) +
                     QStringLiteral("; vector sum √(ΣkW² + Σkvar²) = %1").arg(fixed(vector, 4)));
    }

    void average(const QString& code, const QString& what, const std::array<double, 4>& x,
                 int decimals) {
        // 230, 231 and 232 have the mean 231; an average shown as 220 is then 4.8 % off. A mean of
        // 0 with any other average counts as 100 %.
        const double mean = (x[0] + x[1] + x[2]) / 3.0;
        disagree(code, what, QStringLiteral("the mean of the phases"),
                 percentOff(x[3], mean, std::abs(mean)), l_[Limit::ValueTolerance],
                 QStringLiteral("A %1, B %2, C %3: mean %4; average %5")
                     .arg(fixed(x[0], decimals), fixed(x[1], decimals), fixed(x[2], decimals),
                          fixed(mean, decimals), fixed(x[3], decimals)));
    }

    void averages() {
        average(QStringLiteral("average-vn"), QStringLiteral("average V-N"), v_.phaseVoltage, 2);
        average(QStringLiteral("average-vl"), QStringLiteral("average V-L"), v_.lineVoltage, 2);
        average(QStringLiteral("average-i"), QStringLiteral("average current"), v_.current, 3);
        // The average PF is kW/kVA of the totals or the mean of the phases.
        const double ratio = v_.kVA[3] != 0 ? v_.kW[3] / v_.kVA[3] : v_.pf[3];
        const double mean = (v_.pf[0] + v_.pf[1] + v_.pf[2]) / 3.0;
        // The scale is at least 0.1, so a PF of 0.01 against 0.02 is 10 % off rather than 50 %. As
        // with the kVA, the nearer of the two readings counts.
        const double off = std::min(percentOff(v_.pf[3], ratio, std::max(std::abs(ratio), 0.1)),
                                    percentOff(v_.pf[3], mean, std::max(std::abs(mean), 0.1)));
        disagree(QStringLiteral("average-pf"), QStringLiteral("average PF"),
                 QStringLiteral("total kW / total kVA"), off, l_[Limit::ValueTolerance],
                 QStringLiteral("PF %1; total kW / kVA = %2; mean of the phases %3")
                     .arg(fixed(v_.pf[3], 4), fixed(ratio, 4), fixed(mean, 4)));
    }

    // Only where it holds: 3P4W, every voltage there and balanced, 120° apart.
    void lineVoltages() {
        if (wiringLayout(v_).wiring != 5) return;
        const double top = std::max({v_.phaseVoltage[0], v_.phaseVoltage[1], v_.phaseVoltage[2]});
        const double low = std::min({v_.phaseVoltage[0], v_.phaseVoltage[1], v_.phaseVoltage[2]});
        // The mean is a divisor below, so a pass without voltage has to leave here.
        if (top <= 0) return;
        const double mean = (v_.phaseVoltage[0] + v_.phaseVoltage[1] + v_.phaseVoltage[2]) / 3.0;
        // Unbalance is the largest distance from the mean: 230, 230 and 221 V have the mean 227,
        // the low phase is 6 V away, so 2.6 %. Beyond the limit the √3 relation no longer holds
        // well enough to blame the meter.
        if (100.0 * std::max(top - mean, mean - low) / mean > l_[Limit::VoltageUnbalance]) return;
        for (int k = 0; k < 3; ++k) {
            const int n = (k + 1) % 3;
            // The absolute value makes this work for either phase sequence and either direction of
            // counting.
            const double apart = std::abs(wrap180(v_.voltageAngle[k] - v_.voltageAngle[n]));
            if (std::abs(apart - 120) > l_[Limit::AngleTolerance]) return;
        }
        // A loop of its own, so that all three angles have been accepted before the first finding
        // is written. Line voltage k lies between phase k and the next one, with C followed by A.
        for (int k = 0; k < 3; ++k) {
            const int n = (k + 1) % 3;
            const QString pair = phaseLetter(k) + phaseLetter(n);
            // Phases of 230 V and 232 V have the mean 231 V, so 400.1 V is expected between them.
            const double expected =
                std::numbers::sqrt3 * (v_.phaseVoltage[k] + v_.phaseVoltage[n]) / 2.0;
            disagree(QStringLiteral("vl-vs-vn:") + pair,
                     QStringLiteral("V-L of %1-%2").arg(phaseLetter(k), phaseLetter(n)),
                     QStringLiteral("√3 × V-N"), percentOff(v_.lineVoltage[k], expected, expected),
                     l_[Limit::ValueTolerance],
                     QStringLiteral("V-L %1 V; √3 × (V-N %2 V + %3 V) / 2 = %4 V")
                         .arg(fixed(v_.lineVoltage[k], 2), fixed(v_.phaseVoltage[k], 2),
                              fixed(v_.phaseVoltage[n], 2), fixed(expected, 2)));
        }
    }

    void energies() {
        // A pass that brought no phase energies has nothing to compare with the totals.
        if (!v_.phaseEnergy) return;
        const auto& e = *v_.phaseEnergy;
        for (int j = 0; j < 5; ++j) {
            // The first index of the phase energies is the phase, the second the column.
            const double sum = e[0][j] + e[1][j] + e[2][j];
            const double total = v_.energy[j];
            // Below 1 kWh the float counters' rounding is no disagreement, and
            // the totals and the phases come from two reads of one pass: what
            // the meter counts in 2 s at the pass's kVA may stand between them.
            const double pct = percentOff(total, sum, std::max(std::abs(total), 1.0));
            // The kWh that can pass in 2 s, as a percentage of the counter: 360 kVA gives 0.2 kWh,
            // which is 0.2 % of 100 kWh but 2 % of 10 kWh. The allowance therefore matters mostly
            // for young counters.
            const double gap =
                100.0 * std::abs(v_.kVA[3]) * 2.0 / 3600.0 / std::max(std::abs(total), 1.0);
            // The allowance differs from column to column, so this test stands here and not in
            // disagree().
            if (pct <= l_[Limit::EnergyTolerance] + gap) continue;
            const QString name = QString::fromLatin1(kEnergyNames[j]);
            out_.append({Severity::Warning, QStringLiteral("energy-sum:") + name,
                         QStringLiteral("The phase energies of %1 add up to %2, the TOTAL column "
                                        "shows %3 (%4 % apart).")
                             .arg(name, fixed(sum, 3), fixed(total, 3), fixed(pct, 2)),
                         QStringLiteral("%1 A %2 + B %3 + C %4 = %5; total %6")
                             .arg(name, fixed(e[0][j], 4), fixed(e[1][j], 4), fixed(e[2][j], 4),
                                  fixed(sum, 4), fixed(total, 4))});
        }
    }

    const MeterValues& v_;
    const WiringLimits& l_;
    QList<Finding> out_;
};

} // namespace

// The object lives only for this statement, so its references can't outlast the arguments.
QList<Finding> crossChecks(const MeterValues& v, const WiringLimits& limits) {
    return Cross(v, limits).run();
}

// Tries both ways of adding on the total kVA. Total 10 kW and 10 kvar from phases of 10, 10 and 0
// kVA give a vector sum of 14.14 and an arithmetic sum of 20; a meter showing 14.1 is within 0.3 %
// of the first. When the phases share one PF the two sums coincide, and with all readings at zero
// both match, so the answer is Both.
KvaSum kvaSum(const MeterValues& v, const WiringLimits& limits) {
    const double tol = limits[Limit::ValueTolerance];
    const double vector = std::hypot(v.kW[3], v.kvar[3]);
    const double sum = v.kVA[0] + v.kVA[1] + v.kVA[2];
    const double total = std::abs(v.kVA[3]);
    // The sign of the total was dropped above, since neither way of adding gives a negative sum
    // from unsigned phase kVA. The larger value is the scale, as in apparentPower.
    const bool isVector = percentOff(total, vector, std::max(vector, total)) <= tol;
    const bool isSum = percentOff(total, sum, std::max(sum, total)) <= tol;
    if (isVector && isSum) return KvaSum::Both;
    if (isVector) return KvaSum::Vector;
    if (isSum) return KvaSum::Arithmetic;
    return KvaSum::Neither;
}

QString kvaSumText(KvaSum sum) {
    switch (sum) {
    case KvaSum::Vector:
        return QStringLiteral("vector sum, √(kW² + kvar²) of the totals");
    case KvaSum::Arithmetic:
        return QStringLiteral("arithmetic sum of the phases' kVA");
    case KvaSum::Both:
        return QStringLiteral("vector or arithmetic sum (the same at this load)");
    // Leaves the switch for the last return, which also answers for a value outside the enum.
    case KvaSum::Neither:
        break;
    }
    return QStringLiteral("neither the vector nor the arithmetic sum");
}

} // namespace kv

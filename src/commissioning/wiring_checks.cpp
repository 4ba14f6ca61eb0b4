/*
 * Judges one set of meter values for faults in how the meter is connected and returns the
 * findings. The wiring type decides which voltage and current inputs count, and the angle
 * convention gives a sign that makes lag positive whichever way the meter counts. A Checker then
 * runs its checks in a fixed order, because they share per-phase flags: the voltage and current
 * checks mark what is present and loaded, the angle check uses both and marks what it has
 * explained, and later checks skip phases on that basis. Limits come from the caller.
 */
#include "commissioning/wiring_checks.h"

#include "commissioning/angle_convention.h"
#include "meter/meter_code_texts.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv {

namespace {

constexpr double kRadian = std::numbers::pi / 180.0;

QString volts(double v) {
    return fixed(v, 1) + QStringLiteral(" V");
}
QString amps(double a) {
    return fixed(a, 3) + QStringLiteral(" A");
}
QString degrees(double d) {
    return fixed(d, 1) + QStringLiteral("°");
}

// "V-N A 230.1 V, B 0.0 V, C 229.8 V"
QString perPhase(const QString& what, const std::array<double, 4>& x, QString (*unit)(double)) {
    // Shows the first three elements; the fourth, the total, is left out.
    QStringList parts;
    for (int k = 0; k < 3; ++k)
        parts << phaseLetter(k) + u' ' + unit(x[k]);
    return what + u' ' + parts.join(QStringLiteral(", "));
}

// Deviation from the mean of the used phases, in percent of that mean. 230, 230 and 200 V have a
// mean of 220 and a largest deviation of 20, which gives 9.1 %. Fewer than two used phases, or a
// sum of 0 or less, give 0, which also keeps the division valid.
double largestDeviationPercent(const std::array<double, 4>& x, const std::array<bool, 3>& use) {
    double sum = 0;
    int n = 0;
    for (int k = 0; k < 3; ++k)
        if (use[k]) sum += x[k], ++n;
    if (n < 2 || sum <= 0) return 0;
    const double mean = sum / n;
    double dev = 0;
    for (int k = 0; k < 3; ++k)
        if (use[k]) dev = std::max(dev, std::abs(x[k] - mean));
    return 100.0 * dev / mean;
}

// Where the voltage angles put the three phases: 1 ABC, 2 CBA, 0 neither;
// `sign` is the angle convention's (+1 counter-clockwise).
int sequenceFromAngles(const MeterValues& v, double tolerance, double sign) {
    // Angles are taken relative to A, so the meter's zero does not matter. With sign +1 and A 0°,
    // B 240°, C 120°, b folds to -120 and c is 120: ABC. A meter counting the other way shows B
    // 120° and C 240°, and sign -1 gives the same b and c.
    const double b = wrap180(sign * (v.voltageAngle[1] - v.voltageAngle[0]));
    const double c = wrap180(sign * (v.voltageAngle[2] - v.voltageAngle[0]));
    const auto near = [tolerance](double a, double target) {
        // The difference is folded again, so that a distance across the ±180° seam comes out as
        // the short way round.
        return std::abs(wrap180(a - target)) <= tolerance;
    };
    if (near(b, -120) && near(c, 120)) return 1;
    if (near(b, 120) && near(c, -120)) return 2;
    return 0;
}

// Good for one run: flags and findings start empty and are not reset. Values and limits are held
// by reference and must outlive the object.
class Checker {
  public:
    Checker(const MeterValues& v, const WiringLimits& l)
        : v_(v), l_(l), layout_(wiringLayout(v)), sign_(angleConvention(v, l).sign()) {}

    // The order matters. angles() needs present_ and loaded_ from the two calls before it,
    // powerFactors() needs explained_ from angles(), and unbalance() and sequence() need the
    // presence flags. It also sets the order of the findings.
    QList<Finding> run() {
        voltages();
        currents();
        angles();
        powerFactors();
        unbalance();
        frequency();
        sequence();
        wiringSetting();
        wiringCode();
        return out_;
    }

  private:
    void add(Severity s, const QString& code, const QString& text, const QString& numbers) {
        out_.append({s, code, text, numbers});
    }

    void voltages() {
        // The highest voltage among the inputs this wiring uses; the others are judged as a share
        // of it, so no nominal voltage is needed.
        double top = 0;
        for (int k = 0; k < 3; ++k)
            if (layout_.voltages[k]) top = std::max(top, v_.phaseVoltage[k]);
        // A 3-wire connection has no neutral: the meter may report the line
        // voltages alone, and then they are the ones to judge.
        if (top <= 0 && layout_.threePhase() && !layout_.fourWire()) return lineVoltages();
        const QString numbers = perPhase(QStringLiteral("V-N"), v_.phaseVoltage, volts);
        if (top <= 0) {
            add(Severity::Fault, QStringLiteral("no-voltage"),
                QStringLiteral("The meter measures no voltage on any phase."), numbers);
            return;
        }
        for (int k = 0; k < 3; ++k) {
            if (!layout_.voltages[k]) continue;
            judgeVoltage(phaseLetter(k), QStringLiteral("phase ") + phaseLetter(k),
                         v_.phaseVoltage[k], top, numbers);
            // Uses the same limit as judgeVoltage, so a phase reported as missing is also kept out
            // of the angle checks.
            present_[k] = 100.0 * v_.phaseVoltage[k] / top >= l_[Limit::MissingVoltage];
        }
    }

    // Leaves present_ all false, so the checks that need a phase voltage (angles, power factor,
    // voltage unbalance, sequence by angles) stay silent after this path.
    void lineVoltages() {
        const double top = std::max({v_.lineVoltage[0], v_.lineVoltage[1], v_.lineVoltage[2]});
        const QString numbers =
            QStringLiteral("V-L A-B %1, B-C %2, C-A %3")
                .arg(volts(v_.lineVoltage[0]), volts(v_.lineVoltage[1]), volts(v_.lineVoltage[2]));
        if (top <= 0) {
            add(Severity::Fault, QStringLiteral("no-voltage"),
                QStringLiteral("The meter measures no voltage on any phase."), numbers);
            return;
        }
        for (int k = 0; k < 3; ++k) {
            // The modulo closes the ring: k = 0, 1, 2 give A-B, B-C and C-A.
            const QString pair = phaseLetter(k) + u'-' + phaseLetter((k + 1) % 3);
            judgeVoltage(pair, QStringLiteral("line ") + pair, v_.lineVoltage[k], top, numbers);
        }
        add(Severity::Info, QStringLiteral("no-phase-voltages"),
            QStringLiteral("The meter reports no phase-to-neutral voltages (3-wire): the angle "
                           "checks wait for them."),
            numbers);
    }

    void judgeVoltage(const QString& key, const QString& name, double value, double top,
                      const QString& numbers) {
        // `top` must be above 0, which both callers make sure of. 115 V beside a highest of 230 V
        // is a share of 50. Missing is tested first, so one voltage gets at most one of the two
        // findings.
        const double share = 100.0 * value / top;
        if (share < l_[Limit::MissingVoltage])
            add(Severity::Fault, QStringLiteral("missing-voltage:") + key,
                QStringLiteral("The voltage of %1 is missing.").arg(name), numbers);
        else if (share < l_[Limit::LowVoltage])
            add(Severity::Warning, QStringLiteral("low-voltage:") + key,
                QStringLiteral("The voltage of %1 is far below the others (%2 % of the highest).")
                    .arg(name, fixed(share, 0)),
                numbers);
    }

    void currents() {
        double top = 0;
        for (int k = 0; k < 3; ++k)
            if (layout_.currents[k]) top = std::max(top, v_.current[k]);
        // The limit is scaled by the CT ratio: with a limit of 0.05 and a ratio of 100, load
        // starts at 5 A. Without a known ratio the limit is used as it is.
        const double load = l_[Limit::LoadCurrent] * v_.ctRatio.value_or(1);
        const QString numbers = perPhase(QStringLiteral("I"), v_.current, amps);
        // Returning here leaves loaded_ all false, which switches off the angle, power factor and
        // current unbalance checks.
        if (top < load) {
            add(Severity::Info, QStringLiteral("no-load"),
                QStringLiteral("No phase carries load: the current and angle checks wait for "
                               "load."),
                numbers + QStringLiteral("; load from ") + amps(load));
            return;
        }
        for (int k = 0; k < 3; ++k) {
            if (!layout_.currents[k]) continue;
            const QString p = phaseLetter(k);
            if (100.0 * v_.current[k] / top < l_[Limit::MissingCurrent]) {
                add(Severity::Fault, QStringLiteral("missing-current:") + p,
                    QStringLiteral("The current of phase %1 is missing while the others carry "
                                   "load (CT open, short-circuited or not connected).")
                        .arg(p),
                    numbers);
            } else if (v_.current[k] >= load) {
                // A current that is not missing but lies below `load` gets neither a finding nor
                // this flag, so its angle is not judged.
                loaded_[k] = true;
            }
        }
    }

    // Phases whose current angle to their own voltage can be judged.
    bool judged(int k) const { return present_[k] && loaded_[k]; }
    // How far the current lags the voltage, whichever way the meter counts.
    double phi(int voltage, int current) const {
        return wrap180(sign_ * (v_.voltageAngle[voltage] - v_.currentAngle[current]));
    }
    // Shows the meter's own angles and words the difference in the order that matches the sign, so
    // a reader can redo the sum from the figures.
    QString angleNumbers() const {
        QStringList parts;
        for (int k = 0; k < 3; ++k)
            if (judged(k))
                parts << QStringLiteral("%1: V %2, I %3, %4 %5")
                             .arg(phaseLetter(k), degrees(v_.voltageAngle[k]),
                                  degrees(v_.currentAngle[k]),
                                  sign_ > 0 ? QStringLiteral("V - I") : QStringLiteral("I - V"),
                                  degrees(phi(k, k)));
        return parts.join(QStringLiteral("; "));
    }

    void allExport() {
        add(Severity::Warning, QStringLiteral("all-export"),
            QStringLiteral("All three currents stand beyond %1° from their voltages: the "
                           "installation exports, or all CTs are reversed.")
                .arg(fixed(l_[Limit::ReversedAngle], 0)),
            angleNumbers());
        // Keeps powerFactors() from adding a finding per phase for the same cause.
        explained_ = {true, true, true};
    }

    // Goes from the cause that covers all phases to the one that covers a single phase: all
    // currents turned alike, then pairs swapped, then single CTs reversed. Phases explained by an
    // earlier step are left out of the later ones, so one cause is not reported twice.
    void angles() {
        std::array<int, 3> idx{};
        int n = 0;
        // Packs the judged phases to the front of idx; from here on, a and b count judged phases
        // and idx gives the phase itself.
        for (int k = 0; k < 3; ++k)
            if (judged(k)) idx[n++] = k;
        if (n == 0) return;
        const double tol = l_[Limit::AngleTolerance];
        const double reversed = l_[Limit::ReversedAngle];

        // All three currents turned alike against their voltages.
        if (n == 3 && layout_.threePhase()) {
            // Averages directions as unit vectors, because plain angles fail at the ±180° seam:
            // 175, -175 and 180 have an arithmetic mean of 60, while the vectors give 180.
            double sx = 0, sy = 0;
            for (int k = 0; k < 3; ++k) {
                const double r = phi(k, k) * kRadian;
                sx += std::cos(r), sy += std::sin(r);
            }
            const double mean = std::atan2(sy, sx) * 180.0 / std::numbers::pi;
            double spread = 0;
            for (int k = 0; k < 3; ++k)
                spread = std::max(spread, std::abs(wrap180(phi(k, k) - mean)));
            if (spread <= tol) {
                const auto dist = [mean](double a) { return std::abs(wrap180(mean - a)); };
                const double d0 = dist(0), dPlus = dist(120), dMinus = dist(-120), d180 = dist(180);
                // Picks the nearest of 0, 120, -120 and 180. A mean lag of 30 stays with 0, and
                // one of -115 is 5 from -120 and counts as turned. The ranges for turned are 60 to
                // 150 on either side; a tie at 60 or 150 does not count.
                if (std::min(dPlus, dMinus) < std::min(d0, d180)) {
                    // V - I near -120 means the currents turned forward by 120.
                    const double turn = dMinus < dPlus ? 120.0 : -120.0;
                    const QString sign = turn > 0 ? QStringLiteral("+") : QStringLiteral("-");
                    QStringList belongs;
                    for (int k = 0; k < 3; ++k) {
                        // Finds the voltage that stands `turn` ahead of this input's own. With
                        // sign +1, A 0°, B 240°, C 120° and a turn of +120, the current on A is
                        // 120 off for A and B and 0 for C, so it belongs to C. The start value of
                        // 360 is above any folded distance.
                        int owner = k;
                        double best = 360;
                        for (int j = 0; j < 3; ++j) {
                            const double d = std::abs(
                                wrap180(sign_ * (v_.voltageAngle[j] - v_.voltageAngle[k]) - turn));
                            if (d < best) best = d, owner = j;
                        }
                        belongs << QStringLiteral("the current on %1 belongs to %2")
                                       .arg(phaseLetter(k), phaseLetter(owner));
                    }
                    add(Severity::Fault,
                        QStringLiteral("currents-rotated:") + sign + QStringLiteral("120"),
                        QStringLiteral("The currents are turned by %1 against their "
                                       "voltages: the CTs sit on the wrong phases (%2).")
                            .arg(sign + QStringLiteral("120°"), belongs.join(QStringLiteral(", "))),
                        angleNumbers());
                    explained_ = {true, true, true};
                    return;
                }
                // Turned by about 180°. When 0 is the nearest instead, the pair and single-phase
                // steps below still run.
                if (d180 < d0) return allExport();
            }
        }

        // Two currents on each other's inputs.
        const double fit = reversed - tol;
        for (int a = 0; a < n; ++a)
            for (int b = a + 1; b < n; ++b) {
                const int j = idx[a], k = idx[b];
                if (explained_[j] || explained_[k]) continue;
                // pj and pk are the angles as connected, sj and sk those after exchanging the two
                // currents. With voltages A 0° and B -120°, a lag of 30 and the currents
                // exchanged, input A reads -150° and input B -30°: pj is 150, pk is -90, and sj
                // and sk are both 30.
                const double pj = phi(j, j), pk = phi(k, k), sj = phi(j, k), sk = phi(k, j);
                // Three conditions together: at least one current looks reversed as connected,
                // both fit once exchanged, and both fit better than before. Without the first, a
                // sound connection could be called swapped.
                const bool wrongNow = std::abs(pj) > reversed || std::abs(pk) > reversed;
                const bool fitSwapped = std::abs(sj) <= fit && std::abs(sk) <= fit &&
                                        std::abs(sj) < std::abs(pj) && std::abs(sk) < std::abs(pk);
                if (!wrongNow || !fitSwapped) continue;
                const QString pair = phaseLetter(j) + phaseLetter(k);
                add(Severity::Fault, QStringLiteral("currents-swapped:") + pair,
                    QStringLiteral("The currents of phases %1 and %2 appear swapped: each fits "
                                   "the other phase's voltage.")
                        .arg(phaseLetter(j), phaseLetter(k)),
                    angleNumbers() +
                        QStringLiteral("; swapped: V%1 - I%2 %3, V%2 - I%1 %4")
                            .arg(phaseLetter(j), phaseLetter(k), degrees(sj), degrees(sk)));
                // Takes both phases out of the remaining pairs, so a phase is named in one swap at
                // most.
                explained_[j] = explained_[k] = true;
            }

        // One or two currents pointing the wrong way.
        int beyond = 0, open = 0;
        for (int a = 0; a < n; ++a) {
            const int k = idx[a];
            if (explained_[k]) continue;
            ++open;
            if (std::abs(phi(k, k)) > reversed) ++beyond;
        }
        if (beyond == 0) return;
        // Catches three reversed currents whose angles spread too far for the common-turn step
        // above. With fewer than three open phases, each is reported on its own.
        if (beyond == open && open == 3) return allExport();
        for (int a = 0; a < n; ++a) {
            const int k = idx[a];
            if (explained_[k] || std::abs(phi(k, k)) <= reversed) continue;
            const QString p = phaseLetter(k);
            // Left empty when all open phases are beyond the limit, since there is then no open
            // phase to contrast with.
            const QString others =
                beyond == open ? QStringLiteral("") : QStringLiteral(" while the others are not");
            add(Severity::Fault, QStringLiteral("ct-reversed:") + p,
                QStringLiteral("The current of phase %1 stands %2 from its own voltage%3: the "
                               "CT of phase %1 is reversed, or phase %1 exports.")
                    .arg(p, degrees(std::abs(phi(k, k))), others),
                angleNumbers() + QStringLiteral("; kW %1 %2").arg(p, fixed(v_.kW[k], 3)));
            explained_[k] = true;
        }
    }

    void powerFactors() {
        for (int k = 0; k < 3; ++k) {
            // An explained phase already has its angle finding, and its power factor would only
            // show the same cause again.
            if (!judged(k) || explained_[k]) continue;
            // Compares the magnitude, so a negative power factor is not low merely for its sign.
            if (std::abs(v_.pf[k]) >= l_[Limit::MinPowerFactor]) continue;
            const QString p = phaseLetter(k);
            // A consumer's lagging current draws positive kvar.
            const double q = v_.kvar[k] != 0 ? v_.kvar[k] : std::sin(phi(k, k) * kRadian);
            add(Severity::Warning, QStringLiteral("low-pf:") + p,
                QStringLiteral("The power factor of phase %1 is %2 %3, below %4.")
                    .arg(p, fixed(v_.pf[k], 3),
                         q >= 0 ? QStringLiteral("lagging") : QStringLiteral("leading"),
                         fixed(l_[Limit::MinPowerFactor], 2)),
                QStringLiteral("PF %1 %2, kW %3, kvar %4")
                    .arg(p, fixed(v_.pf[k], 3), fixed(v_.kW[k], 3), fixed(v_.kvar[k], 3)));
        }
    }

    void unbalance() {
        // True when each input the wiring uses has its flag and at least two are used. A missing
        // or unloaded phase would dominate the mean, and a single phase has nothing to be compared
        // with.
        const auto all = [](const std::array<bool, 3>& want, const std::array<bool, 3>& have) {
            int n = 0;
            for (int k = 0; k < 3; ++k) {
                if (want[k] && !have[k]) return false;
                n += want[k];
            }
            return n >= 2;
        };
        if (all(layout_.voltages, present_)) {
            const double u = largestDeviationPercent(v_.phaseVoltage, layout_.voltages);
            if (u > l_[Limit::VoltageUnbalance])
                add(Severity::Warning, QStringLiteral("voltage-unbalance"),
                    QStringLiteral("The voltages are unbalanced by %1 %.").arg(fixed(u, 1)),
                    perPhase(QStringLiteral("V-N"), v_.phaseVoltage, volts));
        }
        if (all(layout_.currents, loaded_)) {
            const double u = largestDeviationPercent(v_.current, layout_.currents);
            if (u > l_[Limit::CurrentUnbalance])
                add(Severity::Warning, QStringLiteral("current-unbalance"),
                    QStringLiteral("The currents are unbalanced by %1 %.").arg(fixed(u, 0)),
                    perPhase(QStringLiteral("I"), v_.current, amps));
        }
    }

    void frequency() {
        // No reading means no finding; both limits themselves still pass.
        if (!v_.frequency) return;
        const double f = *v_.frequency;
        if (f >= l_[Limit::MinFrequency] && f <= l_[Limit::MaxFrequency]) return;
        add(Severity::Fault, QStringLiteral("frequency"),
            QStringLiteral("The frequency is %1 Hz, outside %2 to %3 Hz.")
                .arg(fixed(f, 2), fixed(l_[Limit::MinFrequency], 0),
                     fixed(l_[Limit::MaxFrequency], 0)),
            QStringLiteral("f %1 Hz").arg(fixed(f, 3)));
    }

    void sequence() {
        if (!layout_.threePhase()) return;
        // Two independent sources are judged: first the meter's own code, then the voltage angles.
        // The code is judged even when voltages are absent, the angles only when all three are
        // present.
        const int code = v_.phaseSequenceCode;
        const QString codeText =
            QStringLiteral("meter's code %1 (%2)").arg(code).arg(phasorText(v_.phaseSequenceCode));
        if (code == 2)
            add(Severity::Warning, QStringLiteral("sequence-code-cba"),
                QStringLiteral("The meter reports phase sequence CBA: the supply rotates the "
                               "other way round."),
                codeText);
        else if (code != 1)
            add(Severity::Warning, QStringLiteral("sequence-code-unknown"),
                QStringLiteral("The meter reports phase-sequence code %1, neither ABC nor CBA.")
                    .arg(code),
                codeText);
        if (!present_[0] || !present_[1] || !present_[2]) return;
        const QString numbers = QStringLiteral("V angles A %1, B %2, C %3; %4")
                                    .arg(degrees(v_.voltageAngle[0]), degrees(v_.voltageAngle[1]),
                                         degrees(v_.voltageAngle[2]), codeText);
        switch (sequenceFromAngles(v_, l_[Limit::AngleTolerance], sign_)) {
        case 1:
            // Only a clear contradiction is reported here; a code that is neither ABC nor CBA
            // already has its finding.
            if (code == 2)
                add(Severity::Warning, QStringLiteral("sequence-disagree"),
                    QStringLiteral("The voltage angles show phase sequence ABC while the meter "
                                   "reports CBA."),
                    numbers);
            break;
        case 2:
            add(Severity::Warning, QStringLiteral("sequence-angles-cba"),
                QStringLiteral("The voltage angles show phase sequence CBA (B ahead of A by "
                               "120°): two phases are exchanged."),
                numbers);
            break;
        default:
            add(Severity::Warning, QStringLiteral("voltage-angles"),
                QStringLiteral("The voltage angles are not 120° apart."), numbers);
        }
    }

    // The wiring that the voltages show: 5 (three at 120°), 2 (two at 180°),
    // 1 (only A), 0 when they show none of these.
    int measuredWiring() const {
        // Looks at all three voltages afresh instead of using present_, which covers just the
        // inputs of the assumed wiring and so could not show a voltage on an input that wiring
        // ignores.
        std::array<bool, 3> on{};
        const double top = std::max({v_.phaseVoltage[0], v_.phaseVoltage[1], v_.phaseVoltage[2]});
        if (top <= 0) return 0;
        for (int k = 0; k < 3; ++k)
            on[k] = 100.0 * v_.phaseVoltage[k] / top >= l_[Limit::MissingVoltage];
        const double tol = l_[Limit::AngleTolerance];
        // Either rotation counts as three-phase here; the direction is left to sequence().
        if (on[0] && on[1] && on[2]) return sequenceFromAngles(v_, tol, sign_) != 0 ? 5 : 0;
        // Needs no sign: swapping the counting direction only mirrors the distance from 180°. 0°
        // and 175° are 5 apart from it either way.
        if (on[0] && on[1] && !on[2])
            return std::abs(wrap180(v_.voltageAngle[1] - v_.voltageAngle[0] - 180)) <= tol ? 2 : 0;
        if (on[0] && !on[1] && !on[2]) return 1;
        return 0;
    }

    void wiringSetting() {
        const int seen = measuredWiring();
        // With no clear picture from the voltages, nothing is said.
        if (seen == 0 || seen == layout_.wiring) return;
        const QStringList names = wiringSettingTexts();
        const QString set = names.value(layout_.wiring);
        const QString looks = names.value(seen);
        // A setting of 0 is the automatic one, and then the text speaks of the wiring the meter
        // detected.
        const bool automatic = v_.wiringSetting == 0;
        const QString numbers =
            QStringLiteral("wiring setting %1, the meter works with %2; %3")
                .arg(names.value(v_.wiringSetting, QString::number(v_.wiringSetting)),
                     wiringText(v_.wiringCode).value_or(QString::number(v_.wiringCode)),
                     perPhase(QStringLiteral("V-N"), v_.phaseVoltage, volts));
        // The three texts share their placeholders: %1 who chose the wiring, %2 the assumed one,
        // %3 the one the voltages show. The second text covers a three-phase wiring other than 5,
        // where the phase-to-neutral voltages are what points to 4-wire.
        QString text;
        if (seen == 5 && !layout_.threePhase())
            text = QStringLiteral("%1 is %2, but the meter measures three voltages 120° apart: "
                                  "the installation looks like %3.");
        else if (seen == 5)
            text = QStringLiteral("%1 is %2, but the meter measures three phase-to-neutral "
                                  "voltages 120° apart: the installation looks like 4-wire (%3).");
        else
            text = QStringLiteral("%1 is %2, but the voltages look like %3.");
        add(Severity::Warning, QStringLiteral("wiring-setting"),
            text.arg(automatic ? QStringLiteral("The wiring the meter detected")
                               : QStringLiteral("The wiring setting"),
                     set, looks),
            numbers);
    }

    // A wiring setting other than Auto that the meter does not work with.
    void wiringCode() {
        // Reads both raw values, since layout_ has already merged them into one. A setting of 0
        // leaves the choice to the meter and cannot disagree, so only values from 1 to 5 are
        // compared.
        const int set = v_.wiringSetting, works = v_.wiringCode;
        if (set < 1 || set > 5 || works < 1 || works > 5 || set == works) return;
        const QStringList names = wiringSettingTexts();
        add(Severity::Warning, QStringLiteral("wiring-code"),
            QStringLiteral("The wiring setting is %1, but the meter reports that it works with "
                           "%2: check the setting and the connection.")
                .arg(names.value(set), names.value(works)),
            QStringLiteral("wiring setting (holding 4100) %1 %2, the meter works with (input "
                           "4292) %3 %4")
                .arg(set)
                .arg(names.value(set))
                .arg(works)
                .arg(wiringText(std::uint8_t(works)).value_or(QString())));
    }

    const MeterValues& v_;
    const WiringLimits& l_;
    WiringLayout layout_;
    double sign_;
    // Indexed by phase, 0 to 2 for A to C. explained_ means that an angle finding already accounts
    // for the phase's current.
    std::array<bool, 3> present_{}, loaded_{}, explained_{};
    QList<Finding> out_;
};

} // namespace

// A setting from 1 to 5 wins over the wiring the meter reports; setting 0 with code 2 gives wiring
// 2 and inputs A and B. When neither is in range, w.wiring keeps its initial value. Inputs marked
// false here are not judged for missing voltage or current.
WiringLayout wiringLayout(const MeterValues& v) {
    WiringLayout w;
    if (v.wiringSetting >= 1 && v.wiringSetting <= 5)
        w.wiring = v.wiringSetting;
    else if (v.wiringCode >= 1 && v.wiringCode <= 5)
        w.wiring = v.wiringCode;
    switch (w.wiring) {
    case 1:
        w.voltages = w.currents = {true, false, false};
        break;
    case 2:
        w.voltages = w.currents = {true, true, false};
        break;
    case 3: // two CTs, on A and C
        w.voltages = {true, true, true};
        w.currents = {true, false, true};
        break;
    default:
        w.voltages = w.currents = {true, true, true};
    }
    return w;
}

QList<Finding> wiringFindings(const MeterValues& v, const WiringLimits& limits) {
    return Checker(v, limits).run();
}

} // namespace kv

// Simulated installations, written as the phasors the meter measures, and the
// findings the wiring check gives for each: none on a healthy one.
#include "commissioning/wiring_checks.h"
#include "installation.h"

#include "finding_codes.h"

#include <QTest>
#include <functional>

using kvtest::Installation;

namespace {

// One row of cases(): a change made to a healthy installation and the findings it must give, each
// as severity, a space and the code, with the phase after a colon where one is meant. The test
// sorts the list, so the order here is free.
struct Case {
    const char* name;
    std::function<void(Installation&)> change;
    QStringList expected;
};

// Size and angle move together, as when two CTs change places; swapping one alone would give
// phasors no such mistake produces.
void swapCurrents(Installation& in, int a, int b) {
    std::swap(in.i[a], in.i[b]);
    std::swap(in.iAngle[a], in.iAngle[b]);
}

void looks1P3W(Installation& in);

// The table is built once, on first use, and handed out by reference: the test rows keep only an
// index into it. Each change is made to a new Installation, which by the numbers in the rows has
// 230 V and 5 A per phase, voltages at 0°, 240° and 120° and a PF of 0.9, so a row names just what
// differs.
const std::vector<Case>& cases() {
    static const std::vector<Case> all{
        {"healthy 3P4W, PF 0.9", [](Installation&) {}, {}},
        {"healthy, wiring set to 3P4W", [](Installation& in) { in.wiringSetting = 5; }, {}},
        {"healthy, PF 1 and slightly uneven",
         [](Installation& in) {
             // Voltage is at most 0.8 V from its mean of 230.3 V (0.35 %) and current 0.5 A from
             // 5.1 A (9.8 %), both inside the unbalance limits of 2 % and 25 %.
             in.u = {231, 229.5, 230.4};
             in.i = {5.2, 4.6, 5.5};
             for (int k = 0; k < 3; ++k)
                 in.lagging(k, 1.0);
         },
         {}},
        {"CT reversed on B",
         [](Installation& in) { in.iAngle[1] += 180; },
         {"fault ct-reversed:B"}},
        {"CT reversed on A and C",
         [](Installation& in) {
             in.iAngle[0] += 180;
             in.iAngle[2] += 180;
         },
         {"fault ct-reversed:A", "fault ct-reversed:C"}},
        {"all three reversed (exporting)",
         [](Installation& in) {
             // With all three turned there is no phase left to compare with, and power flowing out
             // looks just the same, so this is a warning and not three faults.
             for (double& a : in.iAngle)
                 a += 180;
         },
         {"warning all-export"}},
        {"currents A and B swapped",
         [](Installation& in) { swapCurrents(in, 0, 1); },
         {"fault currents-swapped:AB"}},
        {"currents B and C swapped",
         [](Installation& in) { swapCurrents(in, 1, 2); },
         {"fault currents-swapped:BC"}},
        {"currents turned +120",
         [](Installation& in) {
             // At PF 0.9 each current lags its voltage by 25.8°. Turned by +120°, the current on A
             // stands at 94.2°, which is again 25.8° behind the voltage of C at 120°; hence the
             // rotation.
             for (double& a : in.iAngle)
                 a += 120;
         },
         {"fault currents-rotated:+120"}},
        {"currents turned -120",
         [](Installation& in) {
             // The current on A comes to -145.8°: 25.8° behind the voltage of B at -120°, but
             // 34.2° from a reversed A. The rotation is nearer.
             for (double& a : in.iAngle)
                 a -= 120;
         },
         {"fault currents-rotated:-120"}},
        // By the angles alone this is an export at PF 0.92 leading: the
        // nearer reading wins.
        {"currents turned -120 at PF 0.8",
         [](Installation& in) {
             // At PF 0.8 the lag is 36.9°, so the current on A comes to -156.9°. That is 36.9°
             // from the voltage of B but only 23.1° from a reversed A, and cos 23.1° is 0.92.
             for (int k = 0; k < 3; ++k)
                 in.lagging(k, 0.8).iAngle[k] -= 120;
         },
         {"warning all-export"}},
        {"voltage C missing",
         [](Installation& in) {
             // Only the missing voltage is reported: the zero must not also count as low, as
             // unbalance or as a wrong angle.
             in.u[2] = 0;
             in.uAngle[2] = 0;
         },
         {"fault missing-voltage:C"}},
        {"voltage C low",
         [](Installation& in) { in.u[2] = 180; },
         {"warning low-voltage:C", "warning voltage-unbalance"}},
        {"current B missing",
         [](Installation& in) { in.i[1] = 0.01; },
         {"fault missing-current:B"}},
        {"reverse sequence, code CBA",
         [](Installation& in) {
             // Voltages first, then the currents: lagging() places a current from the voltage of
             // its phase, so calling it before would leave the currents at the old angles.
             in.uAngle = {0, 120, 240};
             for (int k = 0; k < 3; ++k)
                 in.lagging(k, 0.9);
             in.sequenceCode = 2;
         },
         {"warning sequence-code-cba", "warning sequence-angles-cba"}},
        {"reverse sequence by the angles, code ABC",
         [](Installation& in) {
             in.uAngle = {0, 120, 240};
             for (int k = 0; k < 3; ++k)
                 in.lagging(k, 0.9);
         },
         {"warning sequence-angles-cba"}},
        {"code CBA, angles ABC",
         [](Installation& in) { in.sequenceCode = 2; },
         {"warning sequence-code-cba", "warning sequence-disagree"}},
        {"unknown sequence code",
         [](Installation& in) { in.sequenceCode = 7; },
         {"warning sequence-code-unknown"}},
        {"voltages not 120 apart",
         [](Installation& in) {
             // 60° off its place at 240°. The current is moved along, so the power factor stays
             // 0.9 and the voltage angle is the only finding.
             in.uAngle[1] = 180;
             in.lagging(1, 0.9);
         },
         {"warning voltage-angles"}},
        {"low PF on A", [](Installation& in) { in.lagging(0, 0.6); }, {"warning low-pf:A"}},
        {"PF 0.8 is not low", [](Installation& in) { in.lagging(0, 0.8001); }, {}},
        {"voltage unbalance 3.5 %",
         [](Installation& in) {
             // Unbalance is the largest distance from the mean over the mean: mean 226 V, distance
             // 8 V, so 3.54 %.
             in.u = {230, 230, 218};
         },
         {"warning voltage-unbalance"}},
        {"voltage unbalance 1.75 %",
         [](Installation& in) {
             // Mean 228 V, distance 4 V: 1.75 %, under the 2 % limit.
             in.u = {230, 230, 224};
         },
         {}},
        {"current unbalance 40 %",
         [](Installation& in) {
             in.i = {5, 5, 2.5};
         },
         {"warning current-unbalance"}},
        {"frequency 70 Hz", [](Installation& in) { in.frequency = 70; }, {"fault frequency"}},
        {"frequency 44.9 Hz", [](Installation& in) { in.frequency = 44.9; }, {"fault frequency"}},
        {"frequency 45 Hz", [](Installation& in) { in.frequency = 45; }, {}},
        {"frequency 60 Hz", [](Installation& in) { in.frequency = 60; }, {}},
        {"3P3W 2CT set on a 4-wire installation",
         [](Installation& in) { in.wiringSetting = 3; },
         {"warning wiring-setting"}},
        {"1P2W set on three phases",
         [](Installation& in) { in.wiringSetting = 1; },
         {"warning wiring-setting"}},
        {"healthy 1P2W",
         [](Installation& in) {
             in.wiringSetting = 1;
             // In this wiring phases B and C are not used, so zeros there must not be reported as
             // missing.
             in.u = {230, 0, 0};
             in.i = {5, 0, 0};
         },
         {}},
        {"healthy 1P3W",
         [](Installation& in) {
             in.wiringSetting = 2;
             in.u = {120, 120, 0};
             // The two voltages of a 1P3W supply stand 180° apart, which must not be measured
             // against the 120° of three phases.
             in.uAngle = {0, 180, 0};
             in.i = {5, 4, 0};
             in.lagging(0, 0.95).lagging(1, 0.95);
         },
         {}},
        {"Auto detected 3P4W on a single-phase installation",
         [](Installation& in) {
             // Detected as 3P4W, the meter is expected to have B and C as well, hence two faults
             // for each, and the warning says that the wiring does not fit.
             in.u = {230, 0, 0};
             in.i = {5, 0, 0};
         },
         {"fault missing-voltage:B", "fault missing-voltage:C", "fault missing-current:B",
          "fault missing-current:C", "warning wiring-setting"}},
        {"3P3W 3CT without phase voltages",
         [](Installation& in) {
             in.wiringSetting = 4;
             in.u = {0, 0, 0};
             in.uAngle = {0, 0, 0};
             // The line voltages show that the supply is there, so the absent phase voltages are
             // information and not missing-voltage faults.
             in.lineVoltage = {{400, 401, 399}};
         },
         {"info no-phase-voltages"}},
        {"3P3W 2CT without phase voltages, B-C missing",
         [](Installation& in) {
             in.wiringSetting = 3;
             in.u = {0, 0, 0};
             in.uAngle = {0, 0, 0};
             // The middle line voltage is B-C, and it is checked although there are no phase
             // voltages.
             in.lineVoltage = {{400, 0, 400}};
         },
         {"info no-phase-voltages", "fault missing-voltage:B-C"}},
        {"no load",
         [](Installation& in) {
             in.i = {0.01, 0.01, 0.02};
         },
         {"info no-load"}},
        {"no load after the CT ratio",
         [](Installation& in) {
             // Currents are primary values, so the 0.05 A limit grows with the ratio: 0.05 A times
             // 100 is 5 A, and 3 A is below it.
             in.ctRatio = 100;
             in.i = {2, 2, 3}; // 0.03 A secondary
         },
         {"info no-load"}},
        {"no voltage at all",
         [](Installation& in) {
             // The same zeros as in the 3-wire rows, but without line voltages to show a supply,
             // so it is a fault.
             in.u = {0, 0, 0};
             in.uAngle = {0, 0, 0};
         },
         {"fault no-voltage"}},
        // The meter's own word against its setting.
        {"set 3P4W, the meter works with 3P3W 3CT",
         [](Installation& in) {
             in.wiringSetting = 5;
             // Codes follow the numbering of the setting: 4 is 3P3W 3CT, 5 is 3P4W. The voltages
             // do fit the setting, so only the contradiction with the meter is reported.
             in.wiringCode = 4;
         },
         {"warning wiring-code"}},
        {"set 3P3W 3CT, the meter works with 3P4W",
         [](Installation& in) {
             // Here both disagree with the setting: the meter's code and the four-wire voltages it
             // measures.
             in.wiringSetting = 4;
             in.wiringCode = 5;
         },
         {"warning wiring-code", "warning wiring-setting"}},
        {"set 1P2W, the meter works with 1P3W",
         [](Installation& in) {
             looks1P3W(in);
             in.wiringSetting = 1;
             in.wiringCode = 2;
         },
         {"warning wiring-code", "warning wiring-setting"}},
        {"set 3P4W, the meter reports code 6",
         [](Installation& in) {
             in.wiringSetting = 5;
             in.wiringCode = 6;
         },
         {}},
        {"Auto, the meter works with 3P3W 3CT on a 4-wire installation",
         [](Installation& in) { in.wiringCode = 4; },
         {"warning wiring-setting"}},
        // A meter that counts its angles clockwise: B at 120°, Ia at +26°
        // with positive kvar. Read its way, it is healthy.
        {"clockwise meter, healthy", [](Installation& in) { in.clockwise = true; }, {}},
        {"clockwise meter, no load",
         [](Installation& in) {
             // Even with too little current to count as load, the direction of the angles must be
             // recognised, or the voltages would be reported as reversed.
             in.clockwise = true;
             in.i = {0.01, 0.01, 0.02};
         },
         {"info no-load"}},
        {"clockwise meter, CT reversed on B",
         [](Installation& in) {
             in.clockwise = true;
             // The fault is written as in the row without clockwise, and must give the same
             // finding.
             in.iAngle[1] += 180;
         },
         {"fault ct-reversed:B"}},
        {"clockwise meter, currents A and B swapped",
         [](Installation& in) {
             in.clockwise = true;
             swapCurrents(in, 0, 1);
         },
         {"fault currents-swapped:AB"}},
        {"clockwise meter, currents turned +120",
         [](Installation& in) {
             in.clockwise = true;
             for (double& a : in.iAngle)
                 a += 120;
         },
         {"fault currents-rotated:+120"}},
        {"clockwise meter, reverse sequence, code CBA",
         [](Installation& in) {
             in.clockwise = true;
             // Counted clockwise, B at 120° is shown at 240°, just where a healthy
             // counter-clockwise meter shows it. The voltage angles alone thus cannot settle the
             // sequence.
             in.uAngle = {0, 120, 240};
             for (int k = 0; k < 3; ++k)
                 in.lagging(k, 0.9);
             in.sequenceCode = 2;
         },
         {"warning sequence-code-cba", "warning sequence-angles-cba"}},
        {"clockwise meter, code CBA, angles ABC",
         [](Installation& in) {
             in.clockwise = true;
             in.sequenceCode = 2;
         },
         {"warning sequence-code-cba", "warning sequence-disagree"}},
        {"clockwise meter, low PF on A",
         [](Installation& in) {
             in.clockwise = true;
             in.lagging(0, 0.6);
         },
         {"warning low-pf:A"}},
        // Each limit of the table just inside and just outside.
        {"MissingVoltage 10 %: C at 10.04 % is low, not missing",
         [](Installation& in) { in.u[2] = 23.1; },
         {"warning low-voltage:C", "warning voltage-unbalance"}},
        {"MissingVoltage 10 %: C at 9.96 % is missing",
         [](Installation& in) { in.u[2] = 22.9; },
         {"fault missing-voltage:C"}},
        {"LowVoltage 85 %: C at 85.09 %",
         [](Installation& in) { in.u[2] = 195.7; },
         {"warning voltage-unbalance"}},
        {"LowVoltage 85 %: C at 84.91 %",
         [](Installation& in) { in.u[2] = 195.3; },
         {"warning low-voltage:C", "warning voltage-unbalance"}},
        {"LoadCurrent 0.05 A: 0.0501 A is load",
         [](Installation& in) {
             in.i = {0.0501, 0.0501, 0.0501};
         },
         {}},
        {"LoadCurrent 0.05 A: 0.0499 A is none",
         [](Installation& in) {
             in.i = {0.0499, 0.0499, 0.0499};
         },
         {"info no-load"}},
        {"LoadCurrent 0.05 A times CT 100: 5.01 A is load",
         [](Installation& in) {
             in.ctRatio = 100;
             in.i = {5.01, 5.01, 5.01};
         },
         {}},
        {"LoadCurrent 0.05 A times CT 100: 4.99 A is none",
         [](Installation& in) {
             in.ctRatio = 100;
             in.i = {4.99, 4.99, 4.99};
         },
         {"info no-load"}},
        {"MissingCurrent 5 %: B at 5.02 %",
         [](Installation& in) { in.i[1] = 0.251; },
         {"warning current-unbalance"}},
        {"MissingCurrent 5 %: B at 4.98 %",
         [](Installation& in) { in.i[1] = 0.249; },
         {"fault missing-current:B"}},
        {"ReversedAngle 90°: B at 89.9°",
         [](Installation& in) { in.iAngle[1] = in.uAngle[1] - 89.9; },
         {"warning low-pf:B"}},
        {"ReversedAngle 90°: B at 90.1°",
         [](Installation& in) { in.iAngle[1] = in.uAngle[1] - 90.1; },
         {"fault ct-reversed:B"}},
        {"AngleTolerance 30°: B 29.9° off its place",
         [](Installation& in) {
             in.uAngle[1] = 240 + 29.9;
             in.lagging(1, 0.9);
         },
         {}},
        {"AngleTolerance 30°: B 30.1° off its place",
         [](Installation& in) {
             in.uAngle[1] = 240 + 30.1;
             in.lagging(1, 0.9);
         },
         {"warning voltage-angles"}},
        {"MinPowerFactor 0.80: A at 0.8001", [](Installation& in) { in.lagging(0, 0.8001); }, {}},
        {"MinPowerFactor 0.80: A at 0.7999",
         [](Installation& in) { in.lagging(0, 0.7999); },
         {"warning low-pf:A"}},
        {"VoltageUnbalance 2 %: 1.99 %", [](Installation& in) { in.u[2] = 223.2; }, {}},
        {"VoltageUnbalance 2 %: 2.02 %",
         [](Installation& in) { in.u[2] = 223.1; },
         {"warning voltage-unbalance"}},
        {"CurrentUnbalance 25 %: 24.9 %", [](Installation& in) { in.i[2] = 3.34; }, {}},
        {"CurrentUnbalance 25 %: 25.2 %",
         [](Installation& in) { in.i[2] = 3.32; },
         {"warning current-unbalance"}},
        {"MinFrequency 45 Hz: 45.00 Hz", [](Installation& in) { in.frequency = 45.0; }, {}},
        {"MinFrequency 45 Hz: 44.99 Hz",
         [](Installation& in) { in.frequency = 44.99; },
         {"fault frequency"}},
        {"MaxFrequency 65 Hz: 65.00 Hz", [](Installation& in) { in.frequency = 65.0; }, {}},
        {"MaxFrequency 65 Hz: 65.01 Hz",
         [](Installation& in) { in.frequency = 65.01; },
         {"fault frequency"}},
    };
    return all;
}

// What the voltages show, to set against each wiring setting.
void looks1P2W(Installation& in) {
    in.u = {230, 0, 0};
    in.uAngle = {0, 0, 0};
    in.i = {5, 0, 0};
}
// Two voltages half a turn apart and nothing on C. lagging() comes last because it needs the new
// voltage angles.
void looks1P3W(Installation& in) {
    in.u = {120, 120, 0};
    in.uAngle = {0, 180, 0};
    in.i = {5, 4, 0};
    in.lagging(0, 0.95).lagging(1, 0.95);
}
// Without phase voltages the line voltages are the only sign of the supply. The currents stay as
// they were.
void looks3Wire(Installation& in) {
    in.u = {0, 0, 0};
    in.uAngle = {0, 0, 0};
    in.lineVoltage = {{400, 401, 399}};
}
// Does nothing, since an untouched Installation is 3P4W already; it is there so the table can name
// it.
void looks3P4W(Installation&) {}

// Each wiring setting once with an installation that fits it (the check
// stays silent) and once with one that does not.
struct SettingCase {
    const char* name;
    int setting;
    void (*looks)(Installation&);
    QStringList expected;
};
// When the setting asks for a phase the installation lacks, its missing-voltage and
// missing-current faults come with the warning: 1P3W asks for B, 3P3W 3CT and 3P4W ask for C. Auto
// is not in this table but in cases().
const std::vector<SettingCase>& settingCases() {
    static const std::vector<SettingCase> all{
        {"1P2W on 1P2W", 1, looks1P2W, {}},
        {"1P2W on 3P4W", 1, looks3P4W, {"warning wiring-setting"}},
        {"1P3W on 1P3W", 2, looks1P3W, {}},
        {"1P3W on 1P2W",
         2,
         looks1P2W,
         {"fault missing-current:B", "fault missing-voltage:B", "warning wiring-setting"}},
        {"3P3W 2CT on 3-wire", 3, looks3Wire, {"info no-phase-voltages"}},
        {"3P3W 2CT on 3P4W", 3, looks3P4W, {"warning wiring-setting"}},
        {"3P3W 3CT on 3-wire", 4, looks3Wire, {"info no-phase-voltages"}},
        {"3P3W 3CT on 1P3W",
         4,
         looks1P3W,
         {"fault missing-current:C", "fault missing-voltage:C", "warning wiring-setting"}},
        {"3P4W on 3P4W", 5, looks3P4W, {}},
        {"3P4W on 1P3W",
         5,
         looks1P3W,
         {"fault missing-current:C", "fault missing-voltage:C", "warning wiring-setting"}},
    };
    return all;
}

// Gives the first finding with that code, or nullptr. The pointer leads into the list passed in,
// so the caller must keep the list in a variable while it uses the result; check(...) written
// straight into the call would leave it dangling.
const kv::Finding* find(const QList<kv::Finding>& all, const QString& code) {
    for (const kv::Finding& f : all)
        if (f.code == code) return &f;
    return nullptr;
}

// The path a table row takes: a new healthy installation, the row's change, the values a meter
// would show for it, and the findings under the default limits. Nothing carries over from one row
// to the next.
QList<kv::Finding> check(const std::function<void(Installation&)>& change) {
    Installation in;
    change(in);
    return kv::wiringFindings(kvtest::meterValues(in), kv::WiringLimits());
}

} // namespace

using kvtest::findingCodes;
using kvtest::findingKeys;

// Runs both tables through check() and then looks closer at wording and limits. The table tests
// compare the complete list of findings, so an extra one fails as surely as a missing one;
// sentencesCarryTheNumbers picks single findings and compares their text, and limitsDecide changes
// the limits themselves.
class TestWiringChecks : public QObject {
    Q_OBJECT
  private slots:
    void installations_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(cases().size()); ++i)
            QTest::newRow(cases()[i].name) << i;
    }
    void installations() {
        QFETCH(int, index);
        const Case& c = cases()[index];
        const QList<kv::Finding> found = check(c.change);
        QStringList expected = c.expected;
        expected.sort();
        QCOMPARE(findingKeys(found), expected);
        for (const kv::Finding& f : found) {
            QVERIFY2(f.text.endsWith(u'.'), qPrintable(f.text));
            QVERIFY2(!f.numbers.isEmpty(), qPrintable(f.code));
            // The sentence names the phase the code names.
            const QString phase = f.code.section(u':', 1);
            // The part after the first colon is B in ct-reversed:B and AB in currents-swapped:AB.
            // Longer ones such as +120 or B-C, and codes without a colon, fit neither branch and
            // are not checked here.
            if (phase.size() == 1)
                QVERIFY2(f.text.contains(QStringLiteral("phase ") + phase), qPrintable(f.text));
            else if (phase.size() == 2 && phase[0].isLetter() && phase[1].isLetter())
                QVERIFY2(
                    f.text.contains(QStringLiteral("phases %1 and %2").arg(phase[0], phase[1])),
                    qPrintable(f.text));
        }
    }

    void wiringSettings_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(settingCases().size()); ++i)
            QTest::newRow(settingCases()[i].name) << i;
    }
    void wiringSettings() {
        QFETCH(int, index);
        const SettingCase& c = settingCases()[index];
        const auto found = check([&c](Installation& in) {
            c.looks(in);
            in.wiringSetting = std::uint16_t(c.setting);
        });
        QStringList expected = c.expected;
        expected.sort();
        // QVERIFY2 instead of QCOMPARE, so that a failure prints the whole list of findings.
        QVERIFY2(findingKeys(found) == expected, qPrintable(findingKeys(found).join(" | ")));
    }

    // The sentences name the phase, the angle and the numbers behind them.
    void sentencesCarryTheNumbers() {
        // The current lags by 25.8°, and half a turn more makes 154.2°. Its power is 230 V times 5
        // A times 0.9, negative: -1.035 kW.
        const auto reversed = check([](Installation& in) { in.iAngle[1] += 180; });
        const kv::Finding* f = find(reversed, QStringLiteral("ct-reversed:B"));
        QVERIFY(f);
        QCOMPARE(f->severity, kv::Severity::Fault);
        QVERIFY2(f->text.contains(QStringLiteral("phase B stands 154.2° from its own voltage "
                                                 "while the others are not")),
                 qPrintable(f->text));
        QVERIFY2(f->numbers.contains(QStringLiteral("kW B -1.035")), qPrintable(f->numbers));

        const auto turned = check([](Installation& in) {
            for (double& a : in.iAngle)
                a += 120;
        });
        f = find(turned, QStringLiteral("currents-rotated:+120"));
        QVERIFY(f);
        QVERIFY2(f->text.contains(QStringLiteral("the current on A belongs to C, the current on "
                                                 "B belongs to A, the current on C belongs to B")),
                 qPrintable(f->text));

        const auto low = check([](Installation& in) { in.lagging(0, 0.6); });
        f = find(low, QStringLiteral("low-pf:A"));
        QVERIFY(f);
        QCOMPARE(f->text,
                 QStringLiteral("The power factor of phase A is 0.600 lagging, below 0.80."));
        // PF 0.6 is an angle of 53.13°. Placed ahead of the voltage it is leading, with the same
        // size as the lagging case before.
        const auto leading = check([](Installation& in) { in.iAngle[0] = in.uAngle[0] + 53.13; });
        f = find(leading, QStringLiteral("low-pf:A"));
        QVERIFY(f);
        QCOMPARE(f->text,
                 QStringLiteral("The power factor of phase A is 0.600 leading, below 0.80."));
        // This meter shows a lagging current at a positive angle, so the sign alone would read as
        // leading; the direction of counting has to be known first.
        const auto clockwise = check([](Installation& in) {
            in.clockwise = true;
            in.lagging(0, 0.6);
        });
        f = find(clockwise, QStringLiteral("low-pf:A"));
        QVERIFY(f);
        QVERIFY2(f->text.contains(QStringLiteral("lagging")), qPrintable(f->text));

        // The meter's own word on its wiring, in its words.
        const auto code = check([](Installation& in) {
            in.wiringSetting = 5;
            in.wiringCode = 4;
        });
        f = find(code, QStringLiteral("wiring-code"));
        QVERIFY(f);
        QCOMPARE(f->text, QStringLiteral("The wiring setting is 3P4W, but the meter reports that "
                                         "it works with 3P3W 3CT: check the setting and the "
                                         "connection."));

        const auto set = check([](Installation& in) { in.wiringSetting = 3; });
        f = find(set, QStringLiteral("wiring-setting"));
        QVERIFY(f);
        QCOMPARE(f->text, QStringLiteral("The wiring setting is 3P3W 2CT, but the meter measures "
                                         "three phase-to-neutral voltages 120° apart: the "
                                         "installation looks like 4-wire (3P4W)."));
    }

    // The findings follow the table's limits, not numbers of their own.
    void limitsDecide() {
        // 70 Hz and PF 0.75 break the default limits of 65 Hz and 0.80. The same installation must
        // then pass with 75 Hz and 0.7, so only the limits changed the outcome.
        Installation in;
        in.frequency = 70;
        in.lagging(0, 0.75);
        kv::WiringLimits limits;
        QCOMPARE(findingCodes(kv::wiringFindings(kvtest::meterValues(in), limits)),
                 (QStringList{"frequency", "low-pf:A"}));
        limits.set(kv::Limit::MaxFrequency, 75);
        limits.set(kv::Limit::MinPowerFactor, 0.7);
        QCOMPARE(findingCodes(kv::wiringFindings(kvtest::meterValues(in), limits)), QStringList());
        // "Below" the limit: a PF of exactly the limit is not low.
        kv::MeterValues v = kvtest::meterValues(Installation{});
        // Written straight into the values, since a PF that went through an angle and back might
        // miss 0.8 by a rounding error.
        v.pf[0] = 0.8;
        QCOMPARE(findingCodes(kv::wiringFindings(v, kv::WiringLimits())), QStringList());
        // The sign must not count: compared as it stands, -0.8 would be below 0.8 and reported as
        // low.
        v.pf[0] = -0.8;
        QCOMPARE(findingCodes(kv::wiringFindings(v, kv::WiringLimits())), QStringList());
    }
};

QTEST_MAIN(TestWiringChecks)
#include "tst_wiring_checks.moc"

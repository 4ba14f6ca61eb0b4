// The cross-checks of the meter's own numbers on exact values: 200 V, 5 A and
// PF 0.8 on every phase give 1 kVA, 0.8 kW and 0.6 kvar each.
#include "commissioning/cross_checks.h"

#include "finding_codes.h"

#include <QTest>
#include <cmath>
#include <functional>
#include <numbers>

namespace {

// The values agree with each other in every relation the cases below disturb. Per phase 200 V × 5
// A = 1 kVA, times PF 0.8 = 0.8 kW; V-L is √3 × 200 = 346.41 V. acos(0.8) is 36.87°, so each
// current lags its voltage by that much: 0 - 36.87 wraps to 323.13, and 240 - 36.87 = 203.13. Each
// TOTAL energy is three times the phase value, such as 3 × 400 = 1200.
kv::MeterValues exact() {
    kv::MeterValues v;
    const double vl = std::numbers::sqrt3 * 200.0;
    v.phaseVoltage = {200, 200, 200, 200};
    v.lineVoltage = {vl, vl, vl, vl};
    v.current = {5, 5, 5, 5};
    v.kW = {0.8, 0.8, 0.8, 2.4};
    v.kvar = {0.6, 0.6, 0.6, 1.8};
    v.kVA = {1, 1, 1, 3};
    v.pf = {0.8, 0.8, 0.8, 0.8};
    v.voltageAngle = {0, 240, 120};
    v.currentAngle = {323.13, 203.13, 83.13};
    v.energy = {1200, 6, 360, 9, 1500};
    v.phaseEnergy = std::array<std::array<double, 5>, 3>{
        {{400, 2, 120, 3, 500}, {400, 2, 120, 3, 500}, {400, 2, 120, 3, 500}}};
    v.wiringCode = 5;
    return v;
}

// 3000 A per phase at 200 V and PF 0.8: 1800 kVA in total.
void largeLoad(kv::MeterValues& v) {
    // 200 V × 3000 A = 600 kVA, so the voltages, PFs and angles of exact() still fit and need no
    // change.
    for (std::size_t k : {0u, 1u, 2u})
        v.kVA[k] = 600, v.kW[k] = 480, v.kvar[k] = 360, v.current[k] = 3000;
    v.kVA[3] = 1800, v.kW[3] = 1440, v.kvar[3] = 1080, v.current[3] = 3000;
}

// A 1 kVA at PF 1, B 0.5 kVA at PF 0 lagging, C 2 kVA at PF 0 leading: the
// vector sum √(1² + 1.5²) = 1.8028 kVA, the arithmetic sum 3.5 kVA. The total
// kVA as given, the total PF as total kW over it.
void unlikePhases(kv::MeterValues& v, double totalKva) {
    // The average current is the mean (5 + 2.5 + 10) / 3. The angles follow the PFs: B's current
    // at 150° lags its voltage at 240° by 90°, C's at 210° leads its 120° by 90°. Total PF is
    // derived from the given total kVA, so kW = kVA × PF holds whichever sum is passed in.
    v.current = {5, 2.5, 10, 17.5 / 3};
    v.kW = {1, 0, 0, 1};
    v.kvar = {0, 0.5, -2, -1.5};
    v.kVA = {1, 0.5, 2, totalKva};
    v.pf = {1, 0, 0, 1 / totalKva};
    v.currentAngle = {0, 150, 210};
}

// One row of the table: `change` edits a fresh exact(), `expected` lists the finding codes in any
// order, and an empty `firstText` skips the check of the sentence.
struct Case {
    const char* name;
    std::function<void(kv::MeterValues&)> change;
    QStringList expected;
    const char* firstText; // part of the first expected finding's sentence
};

// One wrong number can break several relations, so a row may expect several codes. With kW of B at
// 0.856, U·I·PF is off by 7 %, √(kW² + kvar²) becomes 1.0453 against a kVA of 1, and the phases
// add up to 2.456 against a total of 2.4, 2.3 % apart: three findings. At 2.01 % high only the
// first relation passes the 2 % limit.
const std::vector<Case>& cases() {
    // Built once and shared: the data function and the test both index this same vector.
    static const std::vector<Case> all{
        {"exact values", [](kv::MeterValues&) {}, {}, ""},
        {"kW of B 7 % high",
         [](kv::MeterValues& v) { v.kW[1] = 0.8 * 1.07; },
         {"kw-vs-uipf:B", "kva-vs-pq:B", "total-kw"},
         "The meter's kW of phase B disagrees with U·I·PF by 7.0 %."},
        {"kW of B 1.9 % high: within", [](kv::MeterValues& v) { v.kW[1] = 0.8 * 1.019; }, {}, ""},
        {"PF of C 0.75",
         [](kv::MeterValues& v) { v.pf[2] = 0.75; },
         {"kw-vs-uipf:C"},
         "The meter's kW of phase C disagrees with U·I·PF by 6.7 %."},
        {"kVA of A 5 % high",
         [](kv::MeterValues& v) { v.kVA[0] = 1.05; },
         {"kva-vs-pq:A"},
         "The meter's kVA of phase A disagrees with √(kW² + kvar²) by 4.8 %."},
        {"total kvar 5 % high",
         [](kv::MeterValues& v) { v.kvar[3] = 1.8 * 1.05; },
         {"total-kvar"},
         "The meter's total kvar disagrees with the sum of the phases by 5.0 %."},
        {"total kVA 10 % high",
         [](kv::MeterValues& v) { v.kVA[3] = 3.3; },
         {"total-kva", "kva-vs-pq:total", "kw-vs-skpf:total"},
         "The meter's total kVA disagrees with the sum of the phases by 10 %."},
        {"total kVA as the arithmetic sum",
         [](kv::MeterValues& v) {
             // Phase C at PF 0.6: the vector sum 2.9547, the arithmetic sum 3.
             v.kW[2] = 0.6, v.kvar[2] = 0.8, v.pf[2] = 0.6;
             v.kW[3] = 2.2, v.kvar[3] = 2.0, v.kVA[3] = 3.0, v.pf[3] = 2.2 / 3.0;
             // acos(0.6) is 53.13°, so the current angle agrees with the new PF of C.
             v.currentAngle[2] = 120 - 53.13;
         },
         {},
         ""},
        {"average V-N 5 % high",
         [](kv::MeterValues& v) { v.phaseVoltage[3] = 210; },
         {"average-vn"},
         "The meter's average V-N disagrees with the mean of the phases by 5.0 %."},
        {"average current 10 % high",
         [](kv::MeterValues& v) { v.current[3] = 5.5; },
         {"average-i"},
         "The meter's average current disagrees with the mean of the phases by 10 %."},
        {"average PF 0.7",
         [](kv::MeterValues& v) { v.pf[3] = 0.7; },
         {"average-pf", "kw-vs-skpf:total"},
         "The meter's average PF disagrees with total kW / total kVA by 12 %."},
        {"V-L of A-B 5 % low",
         [](kv::MeterValues& v) { v.lineVoltage[0] *= 0.95; },
         {"vl-vs-vn:AB"},
         "The meter's V-L of A-B disagrees with √3 × V-N by 5.0 %."},
        {"V-L off, but 3P3W is set",
         [](kv::MeterValues& v) {
             // The same 5 % that gives vl-vs-vn:AB in the row above.
             v.lineVoltage[0] *= 0.95;
             // wiringCode stays 5, so this row also expects the setting to win over the reported
             // code.
             v.wiringSetting = 3;
         },
         {},
         ""},
        {"V-L off, but the voltages are unbalanced",
         [](kv::MeterValues& v) {
             v.lineVoltage[0] *= 0.95;
             // The average follows the changed A-B voltage, so it gives no finding of its own.
             v.lineVoltage[3] = (v.lineVoltage[0] + 2 * v.lineVoltage[1]) / 3;
             v.phaseVoltage = {200, 200, 180, 580.0 / 3};
             // C at 180 V × 5 A is 0.9 kVA, hence 0.72 kW and 0.54 kvar, and the totals below drop
             // to match. Everything but V-L stays consistent, leaving the unbalance as the one
             // reason for silence.
             v.kW[2] = 0.72, v.kvar[2] = 0.54, v.kVA[2] = 0.9;
             v.kW[3] = 2.32, v.kvar[3] = 1.74, v.kVA[3] = 2.9;
             v.current[3] = 5;
         },
         {},
         ""},
        {"kWh+ phases 0.125 % above the total",
         [](kv::MeterValues& v) { (*v.phaseEnergy)[1][0] = 401.5; },
         {"energy-sum:kWh+"},
         "The phase energies of kWh+ add up to 1201.500, the TOTAL column shows 1200.000 (0.13 % "
         "apart)."},
        {"kWh+ phases 0.083 % above the total: within",
         [](kv::MeterValues& v) { (*v.phaseEnergy)[1][0] = 401.0; },
         {},
         ""},
        {"kVAh of C off",
         [](kv::MeterValues& v) { (*v.phaseEnergy)[2][4] = 450; },
         {"energy-sum:kVAh"},
         ""},
        // 1800 kVA counts 1 kWh in 2 s: the phases read after the totals.
        {"kWh+ of a large load just after a clear",
         [](kv::MeterValues& v) {
             // The phases add up to 2.9 kWh against a total of 2.0, far beyond 0.1 %. At 1800 kVA,
             // or 0.5 kWh a second, the gap of 0.9 is only 1.8 s of counting, so no finding is
             // expected.
             largeLoad(v);
             *v.phaseEnergy = {
                 {{1.0, 2, 120, 3, 500}, {0.95, 2, 120, 3, 500}, {0.95, 2, 120, 3, 500}}};
             v.energy = {2.0, 6, 360, 9, 1500}; // 0.9 kWh below the phases' 2.9
         },
         {},
         ""},
        {"kWh+ of a large load 2 kWh apart",
         [](kv::MeterValues& v) {
             largeLoad(v);
             *v.phaseEnergy = {
                 {{1.0, 2, 120, 3, 500}, {1.0, 2, 120, 3, 500}, {1.0, 2, 120, 3, 500}}};
             // Here the gap is 3.0 - 1.0 = 2 kWh, about 4 s of counting at the same load, which
             // reading one after the other no longer explains.
             v.energy = {1.0, 6, 360, 9, 1500};
         },
         {"energy-sum:kWh+"},
         ""},
        // Each tolerance just inside and just outside.
        {"ValueTolerance 2 %: kW of B 1.99 % high",
         [](kv::MeterValues& v) { v.kW[1] = 0.8 * 1.0199; },
         {},
         ""},
        {"ValueTolerance 2 %: kW of B 2.01 % high",
         [](kv::MeterValues& v) { v.kW[1] = 0.8 * 1.0201; },
         {"kw-vs-uipf:B"},
         "The meter's kW of phase B disagrees with U·I·PF by 2.0 %."},
        {"ValueTolerance 2 %: average current 1.99 % high",
         [](kv::MeterValues& v) { v.current[3] = 5 * 1.0199; },
         {},
         ""},
        {"ValueTolerance 2 %: average current 2.01 % high",
         [](kv::MeterValues& v) { v.current[3] = 5 * 1.0201; },
         {"average-i"},
         ""},
        {"EnergyTolerance 0.1 %: kWh+ phases 0.099 % above the total",
         [](kv::MeterValues& v) { (*v.phaseEnergy)[1][0] = 401.19; },
         {},
         ""},
        {"EnergyTolerance 0.1 %: kWh+ phases 0.101 % above the total",
         [](kv::MeterValues& v) { (*v.phaseEnergy)[1][0] = 401.21; },
         {"energy-sum:kWh+"},
         ""},
        // A meter may give either sum.
        {"total kVA as the arithmetic sum, phases far apart",
         [](kv::MeterValues& v) { unlikePhases(v, 3.5); },
         {},
         ""},
        {"total kVA as the vector sum, phases far apart",
         [](kv::MeterValues& v) { unlikePhases(v, std::sqrt(3.25)); },
         {},
         ""},
        {"total kVA between the two sums",
         [](kv::MeterValues& v) { unlikePhases(v, 2.6); },
         {"kva-vs-pq:total", "total-kva"},
         "The meter's total kVA disagrees with both √(kW² + kvar²) and the sum of the phases by "
         "26 %."},
        {"energies not read", [](kv::MeterValues& v) { v.phaseEnergy.reset(); }, {}, ""},
        {"all zero (no voltage, no load)",
         [](kv::MeterValues& v) {
             // Drops everything exact() filled in. Code 5 is put back so that the 3P4W relation
             // still applies, now with zeros on both sides: a relative difference has no base here
             // and must give no finding.
             v = kv::MeterValues{};
             v.wiringCode = 5;
         },
         {},
         ""},
    };
    return all;
}

} // namespace

using kvtest::findingCodes;

// Feeds crossChecks() values that are consistent except for one deliberate change, and compares
// the codes it returns. Qt Test pairs a slot with its rows by the _data suffix, so both must be
// renamed together.
class TestCrossChecks : public QObject {
    Q_OBJECT
  private slots:
    void values_data() {
        QTest::addColumn<int>("index");
        // Only the index travels through the Qt table; the Case itself, with its std::function, is
        // looked up again in values().
        for (int i = 0; i < int(cases().size()); ++i)
            QTest::newRow(cases()[i].name) << i;
    }
    void values() {
        QFETCH(int, index);
        const Case& c = cases()[index];
        kv::MeterValues v = exact();
        c.change(v);
        const QList<kv::Finding> found = kv::crossChecks(v, kv::WiringLimits());
        // The lists in the table follow no fixed order, so they are sorted before the comparison.
        QStringList expected = c.expected;
        expected.sort();
        QCOMPARE(findingCodes(found), expected);
        for (const kv::Finding& f : found) {
            // Holds for each finding in every row: a cross-check warns, and it shows the numbers
            // behind the warning.
            QCOMPARE(f.severity, kv::Severity::Warning);
            QVERIFY(!f.numbers.isEmpty());
        }
        if (*c.firstText) {
            bool seen = false;
            // The sentence may belong to any of the findings, so the test doesn't depend on their
            // order.
            for (const kv::Finding& f : found)
                seen = seen || f.text == QString::fromUtf8(c.firstText);
            // value(0) gives a default Finding when the list is empty, so building the failure
            // message can't run out of range.
            QVERIFY2(seen, qPrintable(found.value(0).text));
        }
    }

    // V-L = √3·V-N holds on 3P4W only: each wiring setting with the line
    // voltages right and 5 % low.
    void lineVoltagesPerWiring_data() {
        QTest::addColumn<int>("setting");
        QTest::addColumn<double>("lineFactor");
        QTest::addColumn<QStringList>("expected");
        // "Auto" only fills position 0, so that the index equals the wiring code; the loop starts
        // at 1 and Auto gets its own row at the end.
        const QStringList names{"Auto", "1P2W", "1P3W", "3P3W 2CT", "3P3W 3CT", "3P4W"};
        for (int s = 1; s <= 5; ++s) {
            const QString name = names[s];
            QTest::newRow(qPrintable(name + QStringLiteral(", V-L right")))
                << s << 1.0 << QStringList();
            // The same deviation on all five settings; only 5, 3P4W, may report it.
            QTest::newRow(qPrintable(name + QStringLiteral(", V-L of A-B 5 % low")))
                << s << 0.95 << (s == 5 ? QStringList{"vl-vs-vn:AB"} : QStringList());
        }
        QTest::newRow("Auto at 3P4W, V-L of A-B 5 % low")
            << 0 << 0.95 << QStringList{"vl-vs-vn:AB"};
    }
    void lineVoltagesPerWiring() {
        QFETCH(int, setting);
        QFETCH(double, lineFactor);
        QFETCH(QStringList, expected);
        kv::MeterValues v = exact();
        v.wiringSetting = std::uint16_t(setting);
        // Under Auto the setting names no wiring, so the reported code has to: 5 makes the
        // relation apply.
        v.wiringCode = std::uint8_t(setting == 0 ? 5 : setting);
        v.lineVoltage[0] *= lineFactor;
        // With A-B 5 % low the mean falls from 346.41 V to 340.64 V. Writing it back keeps the
        // average right, so V-L against V-N is the only relation that can fail.
        v.lineVoltage[3] = (v.lineVoltage[0] + v.lineVoltage[1] + v.lineVoltage[2]) / 3;
        QCOMPARE(findingCodes(kv::crossChecks(v, kv::WiringLimits())), expected);
    }

    void numbersShowTheComputation() {
        kv::MeterValues v = exact();
        // 0.8 × 1.07, the same change as in the table, which gives three findings; the test relies
        // on U·I·PF being the first of them.
        v.kW[1] = 0.856;
        const QList<kv::Finding> found = kv::crossChecks(v, kv::WiringLimits());
        QVERIFY(!found.isEmpty());
        QCOMPARE(found.first().code, QStringLiteral("kw-vs-uipf:B"));
        // Compared whole, so the number of decimals of each quantity is fixed too.
        QCOMPARE(found.first().numbers,
                 QStringLiteral("kW 0.8560; U 200.00 V × I 5.000 A × PF 0.8000 = 0.8000 kW"));
    }

    void toleranceComesFromTheTable() {
        kv::MeterValues v = exact();
        // 1.9 % high passes at the default 2 %, as a row of the table shows.
        v.kW[1] = 0.8 * 1.019;
        kv::WiringLimits limits;
        // The limit is in percent. At 1 % two relations fail: U·I·PF by 1.9 %, and √(0.8152² +
        // 0.6²) = 1.0122 against a kVA of 1 by 1.2 %. The total is 0.6 % off and stays within. The
        // expected codes are written in alphabetical order.
        limits.set(kv::Limit::ValueTolerance, 1.0);
        QCOMPARE(findingCodes(kv::crossChecks(v, limits)),
                 (QStringList{"kva-vs-pq:B", "kw-vs-uipf:B"}));
    }
};

// The class sits in a source file, so its moc output has to be included after it.
QTEST_MAIN(TestCrossChecks)
#include "tst_cross_checks.moc"

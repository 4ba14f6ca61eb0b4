// Simulated installations, written as the phasors the meter measures, and the
// findings the wiring check gives for each: none on a healthy one.
#include "commissioning/wiring_checks.h"
#include "installation.h"

#include "finding_codes.h"

#include <QTest>
#include <functional>

using kvtest::Installation;

namespace {

struct Case {
    const char* name;
    std::function<void(Installation&)> change;
    QStringList expected;
};

void swapCurrents(Installation& in, int a, int b) {
    std::swap(in.i[a], in.i[b]);
    std::swap(in.iAngle[a], in.iAngle[b]);
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all{
        {"healthy 3P4W, PF 0.9", [](Installation&) {}, {}},
        {"healthy, wiring set to 3P4W", [](Installation& in) { in.wiringSetting = 5; }, {}},
        {"healthy, PF 1 and slightly uneven",
         [](Installation& in) {
             in.u = {231, 229.5, 230.4};
             in.i = {5.2, 4.6, 5.5};
             for (int k = 0; k < 3; ++k)
                 in.lagging(k, 1.0);
         },
         {}},
        {"CT reversed on B", [](Installation& in) { in.iAngle[1] += 180; }, {"ct-reversed:B"}},
        {"CT reversed on A and C",
         [](Installation& in) {
             in.iAngle[0] += 180;
             in.iAngle[2] += 180;
         },
         {"ct-reversed:A", "ct-reversed:C"}},
        {"all three reversed (exporting)",
         [](Installation& in) {
             for (double& a : in.iAngle)
                 a += 180;
         },
         {"all-export"}},
        {"currents A and B swapped",
         [](Installation& in) { swapCurrents(in, 0, 1); },
         {"currents-swapped:AB"}},
        {"currents B and C swapped",
         [](Installation& in) { swapCurrents(in, 1, 2); },
         {"currents-swapped:BC"}},
        {"currents turned +120",
         [](Installation& in) {
             for (double& a : in.iAngle)
                 a += 120;
         },
         {"currents-rotated:+120"}},
        {"currents turned -120",
         [](Installation& in) {
             for (double& a : in.iAngle)
                 a -= 120;
         },
         {"currents-rotated:-120"}},
        // By the angles alone this is an export at PF 0.92 leading: the
        // nearer reading wins.
        {"currents turned -120 at PF 0.8",
         [](Installation& in) {
             for (int k = 0; k < 3; ++k)
                 in.lagging(k, 0.8).iAngle[k] -= 120;
         },
         {"all-export"}},
        {"voltage C missing",
         [](Installation& in) {
             in.u[2] = 0;
             in.uAngle[2] = 0;
         },
         {"missing-voltage:C"}},
        {"voltage C low",
         [](Installation& in) { in.u[2] = 180; },
         {"low-voltage:C", "voltage-unbalance"}},
        {"current B missing", [](Installation& in) { in.i[1] = 0.01; }, {"missing-current:B"}},
        {"reverse sequence, code CBA",
         [](Installation& in) {
             in.uAngle = {0, 120, 240};
             for (int k = 0; k < 3; ++k)
                 in.lagging(k, 0.9);
             in.sequenceCode = 2;
         },
         {"sequence-code-cba", "sequence-angles-cba"}},
        {"reverse sequence by the angles, code ABC",
         [](Installation& in) {
             in.uAngle = {0, 120, 240};
             for (int k = 0; k < 3; ++k)
                 in.lagging(k, 0.9);
         },
         {"sequence-angles-cba"}},
        {"code CBA, angles ABC",
         [](Installation& in) { in.sequenceCode = 2; },
         {"sequence-code-cba", "sequence-disagree"}},
        {"unknown sequence code",
         [](Installation& in) { in.sequenceCode = 7; },
         {"sequence-code-unknown"}},
        {"voltages not 120 apart",
         [](Installation& in) {
             in.uAngle[1] = 180;
             in.lagging(1, 0.9);
         },
         {"voltage-angles"}},
        {"low PF on A", [](Installation& in) { in.lagging(0, 0.6); }, {"low-pf:A"}},
        {"PF 0.8 is not low", [](Installation& in) { in.lagging(0, 0.8001); }, {}},
        {"voltage unbalance 3.5 %",
         [](Installation& in) {
             in.u = {230, 230, 218};
         },
         {"voltage-unbalance"}},
        {"voltage unbalance 1.75 %",
         [](Installation& in) {
             in.u = {230, 230, 224};
         },
         {}},
        {"current unbalance 40 %",
         [](Installation& in) {
             in.i = {5, 5, 2.5};
         },
         {"current-unbalance"}},
        {"frequency 70 Hz", [](Installation& in) { in.frequency = 70; }, {"frequency"}},
        {"frequency 44.9 Hz", [](Installation& in) { in.frequency = 44.9; }, {"frequency"}},
        {"frequency 45 Hz", [](Installation& in) { in.frequency = 45; }, {}},
        {"frequency 60 Hz", [](Installation& in) { in.frequency = 60; }, {}},
        {"3P3W 2CT set on a 4-wire installation",
         [](Installation& in) { in.wiringSetting = 3; },
         {"wiring-setting"}},
        {"1P2W set on three phases",
         [](Installation& in) { in.wiringSetting = 1; },
         {"wiring-setting"}},
        {"healthy 1P2W",
         [](Installation& in) {
             in.wiringSetting = 1;
             in.u = {230, 0, 0};
             in.i = {5, 0, 0};
         },
         {}},
        {"healthy 1P3W",
         [](Installation& in) {
             in.wiringSetting = 2;
             in.u = {120, 120, 0};
             in.uAngle = {0, 180, 0};
             in.i = {5, 4, 0};
             in.lagging(0, 0.95).lagging(1, 0.95);
         },
         {}},
        {"Auto detected 3P4W on a single-phase installation",
         [](Installation& in) {
             in.u = {230, 0, 0};
             in.i = {5, 0, 0};
         },
         {"missing-voltage:B", "missing-voltage:C", "missing-current:B", "missing-current:C",
          "wiring-setting"}},
        {"3P3W 3CT without phase voltages",
         [](Installation& in) {
             in.wiringSetting = 4;
             in.u = {0, 0, 0};
             in.uAngle = {0, 0, 0};
             in.lineVoltage = {{400, 401, 399}};
         },
         {"no-phase-voltages"}},
        {"3P3W 2CT without phase voltages, B-C missing",
         [](Installation& in) {
             in.wiringSetting = 3;
             in.u = {0, 0, 0};
             in.uAngle = {0, 0, 0};
             in.lineVoltage = {{400, 0, 400}};
         },
         {"no-phase-voltages", "missing-voltage:B-C"}},
        {"no load",
         [](Installation& in) {
             in.i = {0.01, 0.01, 0.02};
         },
         {"no-load"}},
        {"no load after the CT ratio",
         [](Installation& in) {
             in.ctRatio = 100;
             in.i = {2, 2, 3}; // 0.03 A secondary
         },
         {"no-load"}},
        {"no voltage at all",
         [](Installation& in) {
             in.u = {0, 0, 0};
             in.uAngle = {0, 0, 0};
         },
         {"no-voltage"}},
    };
    return all;
}

const kv::Finding* find(const QList<kv::Finding>& all, const QString& code) {
    for (const kv::Finding& f : all)
        if (f.code == code) return &f;
    return nullptr;
}

QList<kv::Finding> check(const std::function<void(Installation&)>& change) {
    Installation in;
    change(in);
    return kv::wiringFindings(kvtest::meterValues(in), kv::WiringLimits());
}

} // namespace

using kvtest::findingCodes;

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
        QCOMPARE(findingCodes(found), expected);
        for (const kv::Finding& f : found) {
            QVERIFY2(f.text.endsWith(u'.'), qPrintable(f.text));
            QVERIFY2(!f.numbers.isEmpty(), qPrintable(f.code));
        }
    }

    // The sentences name the phase, the angle and the numbers behind them.
    void sentencesCarryTheNumbers() {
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
        QCOMPARE(f->text, QStringLiteral("The power factor of phase A is 0.600, below 0.80."));

        const auto set = check([](Installation& in) { in.wiringSetting = 3; });
        f = find(set, QStringLiteral("wiring-setting"));
        QVERIFY(f);
        QCOMPARE(f->text, QStringLiteral("The wiring setting is 3P3W 2CT, but the meter measures "
                                         "three phase-to-neutral voltages 120° apart: the "
                                         "installation looks like 4-wire (3P4W)."));
    }

    // The findings follow the table's limits, not numbers of their own.
    void limitsDecide() {
        Installation in;
        in.frequency = 70;
        in.lagging(0, 0.75);
        kv::WiringLimits limits;
        QCOMPARE(findingCodes(kv::wiringFindings(kvtest::meterValues(in), limits)),
                 (QStringList{"frequency", "low-pf:A"}));
        limits.set(kv::Limit::MaxFrequency, 75);
        limits.set(kv::Limit::MinPowerFactor, 0.7);
        QCOMPARE(findingCodes(kv::wiringFindings(kvtest::meterValues(in), limits)), QStringList());
    }
};

QTEST_MAIN(TestWiringChecks)
#include "tst_wiring_checks.moc"

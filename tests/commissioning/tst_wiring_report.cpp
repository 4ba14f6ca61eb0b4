// The whole assessment of a pass (findings, clock drift) and its report as
// text and HTML.
#include "commissioning/wiring_assessment.h"
#include "commissioning/wiring_phasors.h"
#include "commissioning/wiring_report.h"
#include "installation.h"

#include <QTest>
#include <cmath>
#include <limits>

namespace {

// Runs kv::assessWiring on simulated meter values and checks the result twice: as data (findings,
// drift, angle convention, kVA sum) and as the text and HTML reports made from it. The PC's time
// is passed in as a constant, so the drift and the printed times do not depend on when the tests
// run. Slots that need a value no installation would give change the MeterValues between
// kvtest::meterValues and the assessment.
const QDateTime kPcNoon{QDate(2026, 12, 18), QTime(12, 0, 0)};

// Uses default limits and noon as the PC's time. Slots that edit the meter values themselves
// cannot use it and call kv::assessWiring directly.
kv::WiringAssessment assess(const kvtest::Installation& in, const QDateTime& pc = kPcNoon) {
    return kv::assessWiring(kvtest::meterValues(in), kv::WiringLimits(), pc);
}

} // namespace

class TestWiringReport : public QObject {
    Q_OBJECT
  private slots:
    // The limit itself is still accepted: 60 s gives no warning, 61 s does. The sign does not
    // matter for the warning, so a meter 75 s ahead is reported as well.
    void clockDrift_data() {
        QTest::addColumn<int>("meterBehind"); // seconds the meter's clock is behind the PC's
        QTest::addColumn<bool>("warning");
        QTest::newRow("same") << 0 << false;
        QTest::newRow("60 s behind: at the limit") << 60 << false;
        QTest::newRow("61 s behind") << 61 << true;
        QTest::newRow("75 s ahead") << -75 << true;
        QTest::newRow("a day behind") << 86400 << true;
    }
    void clockDrift() {
        QFETCH(int, meterBehind);
        QFETCH(bool, warning);
        kvtest::Installation in;
        // Subtracting puts the meter behind: 61 gives 11:58:59 on the meter and a drift of +61 s,
        // while -75 gives 12:01:15 and -75 s.
        in.meterClock = kPcNoon.addSecs(-meterBehind);
        const kv::WiringAssessment a = assess(in);
        QVERIFY(a.drift);
        QCOMPARE(a.drift->seconds, qint64(meterBehind));
        QCOMPARE(a.drift->warning, warning);
        bool found = false;
        for (const kv::Finding& f : a.findings)
            found = found || f.code == QStringLiteral("clock-drift");
        // The finding must appear exactly when the warning flag is set, so the list and the flag
        // cannot disagree.
        QCOMPARE(found, warning);
        if (meterBehind == -75)
            QCOMPARE(kv::clockDriftText(*a.drift), QStringLiteral("-75 s (the meter is ahead)"));
    }

    // Below an hour the figure is plain seconds; from 3600 s it is split into hours, and from
    // 86400 s into days too, with the smaller units padded to two digits. Zero carries no sign.
    void driftFigures_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("figure");
        QTest::newRow("none") << qint64(0) << "0 s";
        QTest::newRow("75 s") << qint64(75) << "+75 s";
        QTest::newRow("just under an hour") << qint64(3599) << "+3599 s";
        QTest::newRow("an hour") << qint64(3600) << "+1 h 00 min 00 s";
        QTest::newRow("meter an hour and 5 s ahead") << qint64(-3605) << "-1 h 00 min 05 s";
        QTest::newRow("a day less a second") << qint64(86399) << "+23 h 59 min 59 s";
        QTest::newRow("a day") << qint64(86400) << "+1 d 00 h 00 min 00 s";
        // 18 days are 1555200 s, which leaves 63025 s: 17 h (61200), 30 min (1800) and 25 s.
        QTest::newRow("18 days and more") << qint64(1618225) << "+18 d 17 h 30 min 25 s";
        // The magnitude of this value is 2^63, one more than qint64 can hold, so plain negation
        // would overflow before the split into days.
        QTest::newRow("most negative")
            << std::numeric_limits<qint64>::min() << "-106751991167300 d 15 h 30 min 08 s";
    }
    void driftFigures() {
        QFETCH(qint64, seconds);
        QFETCH(QString, figure);
        QCOMPARE(kv::clockDriftFigure(seconds), figure);
    }

    void staleDriftSaysSince() {
        const QString line = kv::clockDriftLine(kv::ClockDrift{-95, true}, 60);
        // The line itself is kept as it was and only the suffix is added, with the time of day in
        // two-digit fields and no date.
        QCOMPARE(kv::staleClockDriftLine(line, QDateTime(QDate(2026, 12, 18), QTime(9, 5, 7))),
                 line + QStringLiteral(" (stale since 09:05:07)"));
    }

    // How the checks read the meter's angles and its total kVA, in the report.
    void conventionsAreNamed_data() {
        QTest::addColumn<bool>("clockwise");
        QTest::addColumn<bool>("load");
        QTest::addColumn<int>("sequenceCode");
        QTest::addColumn<QString>("angles");
        QTest::newRow("counter-clockwise with load")
            << false << true << 1
            << "counter-clockwise (a lagging current at a smaller angle than its voltage), from "
               "the kvar signs and the phase-sequence code";
        QTest::newRow("clockwise with load")
            << true << true << 1
            << "clockwise (a lagging current at a larger angle than its voltage), from the kvar "
               "signs and the phase-sequence code";
        QTest::newRow("clockwise without load")
            << true << false << 1
            << "clockwise (a lagging current at a larger angle than its voltage), from the "
               "phase-sequence code and the voltage angles";
        // Code 7 gives no evidence of direction, so only the kvar signs are named as the source.
        QTest::newRow("clockwise with load, code unknown")
            << true << true << 7
            << "clockwise (a lagging current at a larger angle than its voltage), from the kvar "
               "signs";
        // With neither load nor a usable code the reading falls back to counter-clockwise and the
        // text says it is assumed, even though this simulated meter counts clockwise.
        QTest::newRow("clockwise without load, code unknown")
            << true << false << 7
            << "counter-clockwise (a lagging current at a smaller angle than its voltage), "
               "assumed: the values show neither way";
    }
    void conventionsAreNamed() {
        QFETCH(bool, clockwise);
        QFETCH(bool, load);
        QFETCH(int, sequenceCode);
        QFETCH(QString, angles);
        kvtest::Installation in;
        in.clockwise = clockwise;
        in.sequenceCode = std::uint8_t(sequenceCode);
        // At 0.01 A the kvar signs are no longer used as evidence, which leaves the sequence code
        // and the voltage angles.
        if (!load) in.i = {0.01, 0.01, 0.01};
        const kv::WiringAssessment a = assess(in);
        QCOMPARE(kv::angleConventionText(a.angles), angles);
        // Labels are padded to 30 characters, here 12 + 18. The closing line feed makes sure
        // nothing follows the text.
        QVERIFY(kv::wiringReportText(a).contains(QStringLiteral("Angles read:") +
                                                 QString(18, u' ') + angles + u'\n'));
    }

    void kvaSums_data() {
        QTest::addColumn<double>("total"); // the total kVA the meter reports
        QTest::addColumn<int>("sum");
        QTest::addColumn<QString>("text");
        // A at PF 0.3, B and C at 0.9: vector 3.2001, arithmetic 3.45.
        QTest::newRow("vector") << 3.2 << int(kv::KvaSum::Vector)
                                << "vector sum, √(kW² + kvar²) of the totals";
        QTest::newRow("arithmetic")
            << 3.45 << int(kv::KvaSum::Arithmetic) << "arithmetic sum of the phases' kVA";
        // 3.32 lies between the two sums, about 0.12 above the vector sum and 0.13 below the
        // arithmetic one, so it matches neither.
        QTest::newRow("neither") << 3.32 << int(kv::KvaSum::Neither)
                                 << "neither the vector nor the arithmetic sum";
    }
    void kvaSums() {
        QFETCH(double, total);
        QFETCH(int, sum);
        QFETCH(QString, text);
        kvtest::Installation in;
        // The phases need unequal power factors here: with equal ones both sums come to the same
        // total and the rows could not be told apart.
        in.lagging(0, 0.3);
        kv::MeterValues v = kvtest::meterValues(in);
        // Index 3 is the total after the three phases. Only it is replaced, so the sums are still
        // worked out from the phases' own values.
        v.kVA[3] = total;
        const kv::WiringAssessment a = kv::assessWiring(v, kv::WiringLimits(), kPcNoon);
        QCOMPARE(int(a.kvaSum), sum);
        QVERIFY(kv::wiringReportText(a).contains(QStringLiteral("Total kVA:") + QString(20, u' ') +
                                                 text + u'\n'));
        // Balanced at one PF the two sums agree.
        QCOMPARE(int(assess(kvtest::Installation{}).kvaSum), int(kv::KvaSum::Both));
    }

    void noDateIsAFindingNotADrift() {
        kvtest::Installation in;
        in.meterClock = QDateTime();
        const kv::WiringAssessment a = assess(in);
        QVERIFY(!a.drift);
        // Exactly one finding: an unreadable clock must not also be reported as drifting.
        QCOMPARE(a.findings.size(), 1);
        QCOMPARE(a.findings.first().code, QStringLiteral("clock-invalid"));
    }

    void healthyMeterHasNoFindings() {
        const kv::WiringAssessment a = assess(kvtest::Installation{});
        // This also needs the installation's default clock to lie within 60 s of kPcNoon, or a
        // clock-drift finding would appear.
        QVERIFY(a.findings.isEmpty());
        const QString text = kv::wiringReportText(a);
        QVERIFY(text.contains(QStringLiteral("None: the wiring and the values agree.")));
    }

    // Serial, time, settings and every finding with its numbers, in both forms.
    void reportCarriesEverything() {
        kvtest::Installation in;
        in.iAngle[1] += 180;
        in.frequency = 70;
        in.wiringSetting = 5;
        in.meterClock = kPcNoon.addSecs(-90);
        const kv::WiringAssessment a = assess(in);
        // The exact count also shows that the three faults raise no follow-up findings for each
        // other.
        QCOMPARE(a.findings.size(), 3); // CT B, frequency, clock
        const QString text = kv::wiringReportText(a);
        const QString html = kv::wiringReportHtml(a);
        for (const QString& part :
             {QStringLiteral("KV4870SN00012345"), QStringLiteral("2026-12-18 12:00:00"),
              QStringLiteral("2026-12-18 11:58:30"), QStringLiteral("+90 s (the PC is ahead)"),
              QStringLiteral("3P4W"), QStringLiteral("19200")}) {
            QVERIFY2(text.contains(part), qPrintable(part));
            // The HTML holds the escaped form, so the expected part is escaped the same way before
            // the search.
            QVERIFY2(html.contains(part.toHtmlEscaped()), qPrintable(part));
        }
        QVERIFY(text.contains(QStringLiteral("  Wiring setting:               3P4W\n")));
        for (const kv::Finding& f : a.findings) {
            // The three-argument arg() replaces all markers in one pass, so a percent sign inside
            // a finding's text is not taken for a marker.
            QVERIFY2(text.contains(QStringLiteral("[%1] %2\n      %3\n")
                                       .arg(kv::severityText(f.severity), f.text, f.numbers)),
                     qPrintable(f.code));
            QVERIFY2(html.contains(f.text.toHtmlEscaped()), qPrintable(f.code));
            QVERIFY2(html.contains(f.numbers.toHtmlEscaped()), qPrintable(f.code));
        }
        for (const kv::LimitRow& row : kv::kLimitTable)
            QVERIFY(text.contains(QString::fromUtf8(row.meaning)));
        // Every column is 14 characters wide, the row label included: "240.00" is followed by 8
        // spaces.
        QVERIFY(
            text.contains(QStringLiteral("  Angle-V (°)   0.00          240.00        120.00\n")));
    }

    // Floats that are no numbers are named, count as 0, and draw no arrow.
    void valuesThatAreNoNumbers_data() {
        QTest::addColumn<double>("bad");
        QTest::newRow("NaN") << std::nan("");
        QTest::newRow("+inf") << std::numeric_limits<double>::infinity();
        QTest::newRow("-inf") << -std::numeric_limits<double>::infinity();
    }
    void valuesThatAreNoNumbers() {
        QFETCH(double, bad);
        kv::MeterValues v = kvtest::meterValues(kvtest::Installation{});
        v.phaseVoltage[1] = bad;
        v.currentAngle[2] = bad;
        v.frequency = bad;
        const kv::WiringAssessment a = kv::assessWiring(v, kv::WiringLimits(), kPcNoon);
        QVERIFY(!a.findings.isEmpty());
        QCOMPARE(a.findings.first().code, QStringLiteral("not-a-number"));
        // The bad values are listed by name in one finding, which comes first because it explains
        // those after it.
        QCOMPARE(a.findings.first().numbers, QStringLiteral("V-N B, Angle-I C, frequency"));
        bool voltageB = false;
        for (const kv::Finding& f : a.findings)
            voltageB = voltageB || f.code == QStringLiteral("missing-voltage:B");
        // Counting as 0 has a consequence: phase B is then also reported as missing its voltage.
        QVERIFY(voltageB);
        const kv::PhasorDiagram d = kv::phasorDiagram(v);
        for (const kv::Phasor& p : d.vectors)
            QVERIFY(std::isfinite(p.x) && std::isfinite(p.y));
        // The scale comes from the two voltages left, both 230 V, and is not spoilt by the bad
        // one.
        QCOMPARE(d.voltageScale, 250.0);
        QVERIFY(!kv::wiringReportText(a).isEmpty());
    }

    void htmlEscapesTheMetersText() {
        kvtest::Installation in;
        kv::MeterValues v = kvtest::meterValues(in);
        v.serial = QStringLiteral("<b>&SN");
        const QString html = kv::wiringReportHtml(kv::assessWiring(v, kv::WiringLimits(), kPcNoon));
        QVERIFY(!html.contains(QStringLiteral("<b>&SN")));
        // Checked as well as the absence of the raw text, since a report that dropped the serial
        // would pass the first check alone.
        QVERIFY(html.contains(QStringLiteral("&lt;b&gt;&amp;SN")));
    }
};

QTEST_MAIN(TestWiringReport)
#include "tst_wiring_report.moc"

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

const QDateTime kPcNoon{QDate(2026, 12, 18), QTime(12, 0, 0)};

kv::WiringAssessment assess(const kvtest::Installation& in, const QDateTime& pc = kPcNoon) {
    return kv::assessWiring(kvtest::meterValues(in), kv::WiringLimits(), pc);
}

} // namespace

class TestWiringReport : public QObject {
    Q_OBJECT
  private slots:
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
        in.meterClock = kPcNoon.addSecs(-meterBehind);
        const kv::WiringAssessment a = assess(in);
        QVERIFY(a.drift);
        QCOMPARE(a.drift->seconds, qint64(meterBehind));
        QCOMPARE(a.drift->warning, warning);
        bool found = false;
        for (const kv::Finding& f : a.findings)
            found = found || f.code == QStringLiteral("clock-drift");
        QCOMPARE(found, warning);
        if (meterBehind == -75)
            QCOMPARE(kv::clockDriftText(*a.drift), QStringLiteral("-75 s (the meter is ahead)"));
    }

    void noDateIsAFindingNotADrift() {
        kvtest::Installation in;
        in.meterClock = QDateTime();
        const kv::WiringAssessment a = assess(in);
        QVERIFY(!a.drift);
        QCOMPARE(a.findings.size(), 1);
        QCOMPARE(a.findings.first().code, QStringLiteral("clock-invalid"));
    }

    void healthyMeterHasNoFindings() {
        const kv::WiringAssessment a = assess(kvtest::Installation{});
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
        QCOMPARE(a.findings.size(), 3); // CT B, frequency, clock
        const QString text = kv::wiringReportText(a);
        const QString html = kv::wiringReportHtml(a);
        for (const QString& part :
             {QStringLiteral("KV4870SN00012345"), QStringLiteral("2026-12-18 12:00:00"),
              QStringLiteral("2026-12-18 11:58:30"), QStringLiteral("+90 s (the PC is ahead)"),
              QStringLiteral("3P4W"), QStringLiteral("19200")}) {
            QVERIFY2(text.contains(part), qPrintable(part));
            QVERIFY2(html.contains(part.toHtmlEscaped()), qPrintable(part));
        }
        QVERIFY(text.contains(QStringLiteral("  Wiring setting:               3P4W\n")));
        for (const kv::Finding& f : a.findings) {
            QVERIFY2(text.contains(QStringLiteral("[%1] %2\n      %3\n")
                                       .arg(kv::severityText(f.severity), f.text, f.numbers)),
                     qPrintable(f.code));
            QVERIFY2(html.contains(f.text.toHtmlEscaped()), qPrintable(f.code));
            QVERIFY2(html.contains(f.numbers.toHtmlEscaped()), qPrintable(f.code));
        }
        for (const kv::LimitRow& row : kv::kLimitTable)
            QVERIFY(text.contains(QString::fromUtf8(row.meaning)));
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
        QCOMPARE(a.findings.first().numbers, QStringLiteral("V-N B, Angle-I C, frequency"));
        bool voltageB = false;
        for (const kv::Finding& f : a.findings)
            voltageB = voltageB || f.code == QStringLiteral("missing-voltage:B");
        QVERIFY(voltageB);
        const kv::PhasorDiagram d = kv::phasorDiagram(v);
        for (const kv::Phasor& p : d.vectors)
            QVERIFY(std::isfinite(p.x) && std::isfinite(p.y));
        QCOMPARE(d.voltageScale, 250.0);
        QVERIFY(!kv::wiringReportText(a).isEmpty());
    }

    void htmlEscapesTheMetersText() {
        kvtest::Installation in;
        kv::MeterValues v = kvtest::meterValues(in);
        v.serial = QStringLiteral("<b>&SN");
        const QString html = kv::wiringReportHtml(kv::assessWiring(v, kv::WiringLimits(), kPcNoon));
        QVERIFY(!html.contains(QStringLiteral("<b>&SN")));
        QVERIFY(html.contains(QStringLiteral("&lt;b&gt;&amp;SN")));
    }
};

QTEST_MAIN(TestWiringReport)
#include "tst_wiring_report.moc"

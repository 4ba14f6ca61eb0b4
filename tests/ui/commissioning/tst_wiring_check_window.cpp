// The wiring check window fed with poll passes of the simulated meter's
// registers: its findings list, diagram, clock drift, limits and report.
#include "commissioning/wiring_phasors.h"
#include "commissioning/wiring_report.h"
#include "sim_options.h"
#include "sim_pass_readings.h"
#include "ui/commissioning/wiring_check_window.h"
#include "ui/commissioning/wiring_phasor_view.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Checks the wiring check window against passes built from a simulated meter. Simulator arguments
// make a meter, the meter yields raw register blocks, and the decoded blocks go to showPass; the
// tests then read the child widgets and the window's assessment. Expected diagrams and reports
// come from the same library functions the application has, so those checks cover what the window
// displays rather than the arithmetic. The window asks a callback for the PC time, so a test sets
// pcNow before it feeds a pass.
const std::int64_t kStart = 1766059200; // seconds of the meter's local clock at start

// The fixed start time makes the meter clock independent of when the test runs, and two meters
// built here start at the same moment. Arguments that do not parse give the default meter and the
// error text is dropped, so a mistyped option shows up as a missing finding.
kv::sim::MeterModel meterWith(const std::vector<std::string>& args) {
    std::string error;
    const auto o = kv::sim::parseOptions(args, error);
    return kv::sim::MeterModel(o ? o->meter : kv::sim::MeterConfig{}, {0, kStart});
}

struct Rig {
    QDateTime pcNow;
    // The lambda reads pcNow at each call, so changing the member between passes moves the PC
    // clock. It captures this, so a Rig has to stay where it was built.
    kv::WiringCheckWindow window{[this] { return pcNow; }};
    QListWidget* findings() const { return window.findChild<QListWidget*>("wiringFindings"); }
    QLabel* label(const char* name) const { return window.findChild<QLabel*>(name); }
    // Reads the finding codes from the items' user data in list order, so comparing the result
    // also checks the order, independent of the wording on screen.
    QStringList codes() const {
        QStringList out;
        for (int i = 0; i < findings()->count(); ++i)
            out << findings()->item(i)->data(Qt::UserRole).toString();
        return out;
    }
};

} // namespace

class TestWiringCheckWindow : public QObject {
    Q_OBJECT
  private slots:
    void findingsDiagramAndDriftFollowThePasses() {
        Rig rig;
        const kv::sim::MeterModel meter = meterWith({"--wiring-fault", "ct-reversed:B"});
        const kv::PassReadings pass = kvtest::simPassReadings(meter);
        const auto values = kv::decodeMeterValues(pass);
        QVERIFY(values && values->meterClock.isValid());
        // 75 s is above the 60 s limit shown in the limits table, so the healthy clock still
        // yields a "clock-drift" warning.
        rig.pcNow = values->meterClock.addSecs(75);

        auto* copy = rig.window.findChild<QPushButton*>("copyReport");
        // There is nothing to copy until a pass has been assessed; the same button must be enabled
        // right after showPass.
        QVERIFY(copy && !copy->isEnabled());
        rig.window.showPass(kv::decodeReadings(pass));
        QVERIFY(copy->isEnabled());

        QCOMPARE(rig.codes(), (QStringList{"ct-reversed:B", "clock-drift"}));
        const QListWidgetItem* first = rig.findings()->item(0);
        // Refers into the window's current assessment, so it is used only before the next pass is
        // shown.
        const kv::Finding& f = rig.window.assessment()->findings.first();
        QCOMPARE(first->text(), f.text + u'\n' + f.numbers);
        // The visible text is the finding and its numbers on two lines; the severity word is added
        // for assistive technology.
        QVERIFY(first->data(Qt::AccessibleTextRole).toString().startsWith("fault: " + f.text));
        // What a screen reader gets from the list: the findings as text.
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(rig.findings());
        QVERIFY(list);
        QStringList spoken;
        for (int i = 0; i < list->childCount(); ++i)
            spoken << list->child(i)->text(QAccessible::Name);
        QVERIFY2(spoken.join('|').contains("fault: " + f.text), qPrintable(spoken.join('|')));

        QVERIFY(rig.label("clockDrift")->text().contains("+75 s (the PC is ahead)"));
        QVERIFY(rig.label("clockDrift")->text().contains("\"Time Setting\""));
        // The reversed CT is the fault and the drift is the warning.
        QVERIFY(rig.label("wiringStatus")->text().contains("1 fault(s), 1 warning(s)"));

        auto* view = rig.window.findChild<kv::WiringPhasorView*>("phasorDiagram");
        QVERIFY(view && view->hasDiagram());
        const kv::PhasorDiagram expected = kv::phasorDiagram(*values);
        // Compares the vectors one by one with a diagram computed from the same decoded values, so
        // the view must draw this pass unchanged.
        for (int k = 0; k < 6; ++k) {
            QCOMPARE(view->diagram().vectors[k].x, expected.vectors[k].x);
            QCOMPARE(view->diagram().vectors[k].y, expected.vectors[k].y);
        }
        QCOMPARE(view->accessibleDescription(), kv::phasorSummary(expected));

        // A healthy pass next: the list empties to its one "none" line.
        rig.pcNow = values->meterClock;
        rig.window.showPass(kv::decodeReadings(kvtest::simPassReadings(meterWith({}))));
        // The count is 1 although nothing was found, because the list shows a line saying so.
        QCOMPARE(rig.findings()->count(), 1);
        QCOMPARE(rig.findings()->item(0)->text(),
                 QStringLiteral("None: the wiring and the values agree."));
        QCOMPARE(rig.label("clockDrift")->text(), QStringLiteral("Clock drift (PC - meter): 0 s"));
    }

    void shortPassKeepsTheLastView() {
        Rig rig;
        const kv::sim::MeterModel meter = meterWith({"--wiring-fault", "missing-voltage:C"});
        rig.pcNow = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
        rig.window.showPass(kv::decodeReadings(kvtest::simPassReadings(meter)));
        // The PC time here is not matched to the meter's clock, so other findings may be listed
        // too; the test looks for the one code and then compares the whole list with itself.
        const QStringList before = rig.codes();
        QVERIFY(before.contains("missing-voltage:C"));
        kv::PassReadings broken;
        // 100 bytes, against 564 in the next test: too short to yield measurements, so the window
        // must keep the earlier findings and only change its status.
        broken.pollBlock = QByteArray(100, '\0');
        rig.window.showPass(kv::decodeReadings(broken));
        QCOMPARE(rig.codes(), before);
        QVERIFY(rig.label("wiringStatus")->text().contains("brought no measurements"));
    }

    // Bytes that make no sense: 0xFF everywhere (the decoder reads -1 for the
    // NaN pattern, the clock fields make no date).
    void hostilePassIsShownNotFatal() {
        Rig rig;
        rig.pcNow = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
        kv::PassReadings pass;
        // These lengths get past the size check, so the nonsense reaches the assessment and has to
        // come out as findings, not as a pass without measurements.
        pass.pollBlock = QByteArray(564, char(0xFF));
        pass.frequency = QByteArray(4, char(0xFF));
        pass.phaseEnergy = QByteArray(60, char(0xFF));
        rig.window.show();
        rig.window.showPass(kv::decodeReadings(pass));
        QVERIFY(rig.codes().contains("no-voltage"));
        QVERIFY(rig.codes().contains("clock-invalid"));
        QVERIFY(rig.label("clockDrift")->text().contains("not a date"));
        // Rendering to a pixmap runs the paint code with these values, which the label checks
        // above would not do.
        QVERIFY(!rig.window.grab().isNull()); // the diagram paints
    }

    // The meter's clock against the PC's when read 1's reply came, however
    // long the rest of the pass took (retries, a message box).
    void driftIsTakenAtTheReply() {
        Rig rig;
        kv::PassReadings pass = kvtest::simPassReadings(meterWith({}));
        const auto values = kv::decodeMeterValues(pass);
        QVERIFY(values);
        // The reply with the meter's clock is 201 s old by the time the pass is shown.
        pass.clockReplyAgeMs = 201'000;
        // The PC now reads 106 s past the meter time. Taking off the reply's age of 201 s puts the
        // PC at -95 s when the reply came; without that correction the drift would be +106 s.
        rig.pcNow = values->meterClock.addSecs(201 - 95);
        rig.window.showPass(kv::decodeReadings(pass));
        QCOMPARE(rig.window.assessment()->drift->seconds, qint64(-95));
        // The assessment keeps the PC time of the reply, not the time at which the pass was shown.
        QCOMPARE(rig.window.assessment()->pcTime, values->meterClock.addSecs(-95));
        QVERIFY2(rig.label("clockDrift")->text().contains("-95 s (the meter is ahead)"),
                 qPrintable(rig.label("clockDrift")->text()));
    }

    // A failed pass judges nothing: the last good values stay, said to be stale.
    void failedPassMarksTheViewStale() {
        Rig rig;
        kv::PassReadings pass =
            kvtest::simPassReadings(meterWith({"--wiring-fault", "ct-reversed:A"}));
        pass.clockReplyAgeMs = 500;
        const auto values = kv::decodeMeterValues(pass);
        rig.pcNow = values->meterClock.addSecs(30);
        rig.window.showPass(kv::decodeReadings(pass));
        const QString good = rig.label("clockDrift")->text();
        // 30 s less the reply's age of 0.5 s is 29.5 s, which may be shown as either whole second.
        QVERIFY2(good.contains("+29 s") || good.contains("+30 s"), qPrintable(good));
        // Taken before the failed pass, since the stale mark must give the time of the last good
        // reading.
        const QString since = rig.window.assessment()->pcTime.toString("HH:mm:ss");
        const QStringList codes = rig.codes();

        // Moves the PC on by 200 s, so a drift or time worked out again from the failed pass would
        // differ from the kept one.
        rig.pcNow = rig.pcNow.addSecs(200);
        rig.window.showPass(
            kv::decodeReadings(kv::PassReadings{})); // the adapter pulled: nothing read
        // The old text stays word for word and only gains the suffix.
        QCOMPARE(rig.label("clockDrift")->text(), good + " (stale since " + since + ")");
        QVERIFY2(rig.label("wiringStatus")->text().contains("stale"),
                 qPrintable(rig.label("wiringStatus")->text()));
        QCOMPARE(rig.codes(), codes);
        QCOMPARE(rig.window.assessment()->pcTime.toString("HH:mm:ss"), since);
    }

    // A meter of another make, as the simulator can play it: angles counted
    // clockwise, total kVA the phases' sum, a wiring it reports apart from its
    // setting.
    void meterOfAnotherConvention_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("conventions");
        // A healthy meter counting clockwise must bring no wiring finding; the one code comes from
        // the PC time the test sets.
        QTest::newRow("clockwise, healthy")
            << QStringList{"--angle-convention", "clockwise"} << QStringList{"clock-drift"}
            << "Angles read clockwise (a lagging current at a larger angle than its voltage), "
               "from the kvar signs and the phase-sequence code.";
        // The setting 5 and the reported 4 disagree, which gives "wiring-code". The reversed CT
        // must still be found on phase B although the angles run the other way.
        QTest::newRow("clockwise, arithmetic kVA, CT reversed on B, set 3P4W, works 3P3W 3CT")
            << QStringList{"--angle-convention", "clockwise",
                           "--kva-sum",          "arithmetic",
                           "--wiring-fault",     "ct-reversed:B",
                           "--wiring-setting",   "5",
                           "--reported-wiring",  "4"}
            << QStringList{"ct-reversed:B", "wiring-code", "clock-drift"}
            << "Angles read clockwise (a lagging current at a larger angle than its voltage), "
               "from the kvar signs and the phase-sequence code. Total kVA: arithmetic sum of "
               "the phases' kVA.";
    }
    void meterOfAnotherConvention() {
        QFETCH(QStringList, args);
        QFETCH(QStringList, codes);
        QFETCH(QString, conventions);
        std::vector<std::string> a;
        for (const QString& s : args)
            a.push_back(s.toStdString());
        Rig rig;
        const kv::PassReadings pass = kvtest::simPassReadings(meterWith(a));
        // 1618225 s is 18 days (1555200) plus 17 h (61200), 30 min (1800) and 25 s, the text
        // expected below. The minus sign puts the PC behind the meter.
        rig.pcNow = kv::decodeMeterValues(pass)->meterClock.addSecs(-1618225);
        rig.window.show();
        rig.window.showPass(kv::decodeReadings(pass));
        QCOMPARE(rig.codes(), codes);
        // Only the beginning is compared, so the label may go on after the conventions.
        QVERIFY2(rig.label("wiringConventions")->text().startsWith(conventions),
                 qPrintable(rig.label("wiringConventions")->text()));
        QVERIFY2(rig.label("clockDrift")->text().contains("-18 d 17 h 30 min 25 s"),
                 qPrintable(rig.label("clockDrift")->text()));
        // Lagging currents are drawn behind their voltages (clockwise of them).
        auto* view = rig.window.findChild<kv::WiringPhasorView*>("phasorDiagram");
        // Positive x with negative y lies clockwise of the x axis. The diagram keeps this one
        // direction even when the meter counts its angles the other way.
        const kv::Phasor& ia = view->diagram().vectors[3];
        QVERIFY2(ia.y < 0 && ia.x > 0, qPrintable(kv::phasorSummary(view->diagram())));
        QVERIFY(!rig.window.grab().isNull());
    }

    // The limits are filled in without any pass. A row's index is the Limit value, column 0 holds
    // the meaning and column 1 the formatted limit, so reordering the enum moves the rows with it.
    void limitsTableShowsTheTable() {
        Rig rig;
        auto* table = rig.window.findChild<QTableWidget*>("wiringLimits");
        QVERIFY(table);
        QCOMPARE(table->rowCount(), int(kv::kLimitCount));
        QCOMPARE(table->item(int(kv::Limit::ClockDrift), 1)->text(), QStringLiteral("60 s"));
        QCOMPARE(table->item(int(kv::Limit::MinPowerFactor), 1)->text(), QStringLiteral("0.80"));
        QCOMPARE(table->item(int(kv::Limit::MaxFrequency), 0)->text(),
                 QString::fromUtf8(kv::kLimitTable[std::size_t(kv::Limit::MaxFrequency)].meaning));
    }

    // Screen readers find every part by its name or text.
    void partsAreNamed() {
        Rig rig;
        for (const char* name : {"phasorDiagram", "wiringStatus", "clockDrift", "wiringFindings",
                                 "wiringLimits", "copyReport", "saveReport", "wiringSidePanel",
                                 "findingsHeading", "limitsHeading", "wiringSplitter"}) {
            auto* w = rig.window.findChild<QWidget*>(name);
            QVERIFY2(w, name);
            const auto* b = qobject_cast<QAbstractButton*>(w);
            // A button may go without an accessible name because Qt offers its text to screen
            // readers instead.
            QVERIFY2(!w->accessibleName().isEmpty() || (b && !b->text().isEmpty()), name);
        }
    }

    void reportIsCopiedAndSaved() {
        Rig rig;
        rig.pcNow = QDateTime(QDate(2026, 12, 18), QTime(20, 0));
        rig.window.showPass(kv::decodeReadings(
            kvtest::simPassReadings(meterWith({"--wiring-fault", "swap-currents:AB"}))));
        // The assessment is held by reference and no further pass is shown, so the copied and
        // saved reports can all be compared with it.
        const kv::WiringAssessment& a = *rig.window.assessment();
        const QString text = kv::wiringReportText(a);
        QVERIFY(text.contains("currents of phases A and B appear swapped"));

        rig.window.findChild<QPushButton*>("copyReport")->click();
        const QMimeData* mime = QApplication::clipboard()->mimeData();
        QVERIFY(mime);
        // The clipboard carries plain text and HTML at once, so the program pasted into can take
        // the form it supports.
        QCOMPARE(mime->text(), text);
        QCOMPARE(mime->html(), kv::wiringReportHtml(a));

        QTemporaryDir dir;
        QString error;
        // The file extension picks the format regardless of case: "r.HTM" must hold HTML just as
        // "r.html" does, while "r.txt" holds the plain text.
        for (const char* name : {"r.txt", "r.html", "r.HTM"}) {
            const QString path = dir.filePath(QString::fromLatin1(name));
            QVERIFY2(rig.window.saveReport(path, error), qPrintable(error));
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const bool html = !QString::fromLatin1(name).endsWith(".txt");
            QCOMPARE(QString::fromUtf8(f.readAll()), html ? kv::wiringReportHtml(a) : text);
        }
        // Missing folders are not created; the save fails and the error must name the path.
        const QString bad = dir.filePath("missing/folder/r.txt");
        QVERIFY(!rig.window.saveReport(bad, error));
        QVERIFY2(error.contains(bad), qPrintable(error));
    }

    // Without an assessment the save has to fail with a reason and must not leave an empty file
    // behind.
    void nothingToReportBeforeAPass() {
        Rig rig;
        QString error;
        QTemporaryDir dir;
        QVERIFY(!rig.window.saveReport(dir.filePath("r.txt"), error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFile::exists(dir.filePath("r.txt")));
    }
};

// The clipboard, widgets and accessibility calls need the application object that this macro
// creates.
QTEST_MAIN(TestWiringCheckWindow)
#include "tst_wiring_check_window.moc"

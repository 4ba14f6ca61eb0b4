// A Read and Save download from the simulated meter, then the status bar's
// "Show chart": the chart draws the downloaded intervals with the meter's own
// times, values and interval numbers.
#include "civil_time.h"
#include "form_controls.h"
#include "lp_function.h"
#include "lpread/lp_timestamps.h"
#include "main_form_internals.h"
#include "meter_model.h"
#include "modbus/qt_serial_port.h"
#include "modbus/qt_timing.h"
#include "patience.h"
#include "recording_presenter.h"
#include "sim_process.h"
#include "ui/charts/lp_chart_window.h"
#include "ui/main_window.h"

#include <QComboBox>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cmath>

using kvtest::control;
using kvtest::SimProcess;

// Runs one load-profile download end to end in a single slot: it starts the simulated meter, goes
// on line through the form, downloads a range of intervals and opens the chart from the status
// bar. The chart's table is checked first for shape, then each plotted point is compared with the
// time and value the simulator's own functions compute for that interval. The steps depend on each
// other, since the range boxes are used only after the poll has filled the form, and the chart
// button appears only after a download.
class TestE2eLpChart : public QObject {
    Q_OBJECT
  private slots:
    void downloadThenShowChart() {
        if (SimProcess::binary().isEmpty() || !QFileInfo::exists(SimProcess::binary()))
            QSKIP("the simulated meter has not been built");
        // The range starts at 3, not 1, so a mix-up of row index and interval number shows: 30 - 3
        // + 1 = 28 rows, with row 0 holding interval 3.
        constexpr int kFirst = 3, kLast = 30, kChannels = 8, kIntervalMinutes = 15;
        SimProcess sim;
        QVERIFY(sim.startAsPort3({"--no-pacing", "--lp1-intervals", "30"}));
        // These locals are declared before the window, so they are destroyed after it.
        kv::QtSerialPort port;
        kv::SteadyClock clock;
        kv::QtEventPump pump;
        kvtest::RecordingPresenter messages;
        QTemporaryDir programDir;
        kv::MainWindow window({port, clock, pump, messages, {}, programDir.path()});
        kv::MainForm& f = window.form();
        auto* show = window.statusBar()->findChild<QToolButton*>("showChartButton");
        QVERIFY(show);
        // isHidden() reads the button's own flag, so the check does not depend on the window being
        // on screen.
        QVERIFY(show->isHidden());

        control<QPushButton>(f, "On_Line")->click();
        QVERIFY(f.isOnLine());
        // The form fills in as replies arrive, so the wait runs the event loop until both the
        // channel count and the interval list are there.
        QTRY_VERIFY_WITH_TIMEOUT(control<QLineEdit>(f, "Text_LP_Data_Counter", 0)->text() ==
                                         QString::number(kChannels) &&
                                     kv::MainFormInternals::listedCount(f) == kLast,
                                 kvtest::kPatienceMs);
        QCOMPARE(control<QLineEdit>(f, "Text_LP_interval", 0)->text(),
                 QString::number(kIntervalMinutes));
        control<QComboBox>(f, "Combo_LP_Start_No")->setEditText(QString::number(kFirst));
        control<QComboBox>(f, "Combo_LP_Stop_No")->setEditText(QString::number(kLast));
        control<QPushButton>(f, "Command8")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!f.download().state().LP_Download_Armed, kvtest::kPatienceMs);
        QVERIFY(!show->isHidden());

        show->click();
        auto* chart = window.findChild<kv::LpChartWindow*>("LpChartWindow");
        QVERIFY(chart);
        // The tables and points are read only once loading has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!chart->isLoading(), kvtest::kPatienceMs);
        QCOMPARE(chart->tables().size(), 1u);
        const kv::LpTable& t = chart->tables()[0];
        QCOMPARE(t.channels.size(), kChannels);
        QCOMPARE(t.channels[0], "Vln_avg(point)");
        QCOMPARE(t.rowCount(), kLast - kFirst + 1);
        // The step is in seconds: 15 * 60 = 900.
        QCOMPARE(t.step, kIntervalMinutes * 60);
        QVERIFY(t.gaps.empty());
        QCOMPARE(t.repeatedRecords, 0);

        // Every point of every line: the meter's time and value of that interval.
        const std::int64_t base = kv::sim::MeterConfig{}.lpBaseLocalSeconds;
        for (int c = 0; c < kChannels; ++c) {
            const QList<QPointF> points = chart->points(c);
            QCOMPARE(points.size(), t.rowCount());
            for (int n = kFirst; n <= kLast; ++n) {
                const QPointF p = points[n - kFirst];
                const kv::sim::CivilTime s = kv::sim::lpStamp(base, kIntervalMinutes, n);
                // x is in milliseconds and shifted by the chart's offset; rounding to whole
                // seconds absorbs floating-point error before the timestamps are compared.
                const std::int64_t secs = std::llround((p.x() - chart->xOffsetMs()) / 1000);
                QCOMPARE(kv::lpIsoTimestamp(secs), QStringLiteral("%1-%2-%3T%4:%5:%6")
                                                       .arg(s.year)
                                                       .arg(s.month, 2, 10, QChar('0'))
                                                       .arg(s.day, 2, 10, QChar('0'))
                                                       .arg(s.hour, 2, 10, QChar('0'))
                                                       .arg(s.minute, 2, 10, QChar('0'))
                                                       .arg(s.second, 2, 10, QChar('0')));
                // The expected value passes through four-decimal text and back, so digits beyond
                // the fourth cannot fail the comparison. Channels count from 1 in lpValue, hence c
                // + 1.
                QCOMPARE(p.y(),
                         QString::number(double(kv::sim::lpValue(1, n, c + 1)), 'f', 4).toDouble());
            }
        }
        // The hover names the meter's interval numbers of this download.
        QVERIFY2(chart->hoverText(points0x(chart, 4)).startsWith("Interval 7 · "),
                 qPrintable(chart->hoverText(points0x(chart, 4))));
        control<QPushButton>(f, "On_Line")->click();
    }

  private:
    // Rows count from 0, so row 4 gives the x of interval 3 + 4 = 7, the number the hover text
    // must name.
    static double points0x(kv::LpChartWindow* chart, int row) {
        return chart->points(0)[row].x();
    }
};

QTEST_MAIN(TestE2eLpChart)
#include "tst_e2e_lp_chart.moc"

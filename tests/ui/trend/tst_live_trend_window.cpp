#include "ui/diagnostics/diagnostics_hub.h"
#include "ui/trend/live_trend_window.h"

#include "file_size_limit.h"
#include "main_form_rig.h"
#include "trend/trend_record_format.h"
#include "trend_passes.h"
#include "ui/main_window.h"
#include "ui/trend/live_trend.h"
#include "ui/trend/trend_channel_model.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QDir>
#include <QGraphicsPathItem>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QTemporaryDir>
#include <QValueAxis>

using kvtest::fileBytes;

namespace {

const QDateTime kStart(QDate(2026, 12, 18), QTime(10, 0));
constexpr qint64 kPassMs = 600;

// A window over a form whose passes the test brings, pass n at
// kStart + n * 600 ms with every channel c holding n + c.
struct TrendRig {
    kvtest::MainFormRig form;
    int passes = 0;
    kv::LiveTrend trend{*form.form, [this] { return kStart.addMSecs(kPassMs * passes); }};
    kv::LiveTrendWindow window{trend, form.messages};

    TrendRig() { window.show(); }

    void pass(int count = 1) {
        for (int i = 0; i < count; ++i) {
            emit form.form->pollPassEnded(kv::decodeReadings(kvtest::trendPass(passes)));
            ++passes;
        }
    }
    template <class W> W* find(const char* name) {
        return window.findChild<W*>(QLatin1String(name));
    }
    QString status() { return find<QLabel>("trendStatus")->text(); }
    QValueAxis* valueAxis() {
        return qobject_cast<QValueAxis*>(window.chart()->axes(Qt::Vertical).value(0));
    }
    QDateTimeAxis* timeAxis() {
        return qobject_cast<QDateTimeAxis*>(window.chart()->axes(Qt::Horizontal).value(0));
    }
};

double msOf(int pass) {
    return double(kStart.addMSecs(kPassMs * pass).toMSecsSinceEpoch());
}

} // namespace

class TestLiveTrendWindow : public QObject {
    Q_OBJECT
  private slots:
    // Each span shows the passes of its last minutes and no more, the time
    // axis spans exactly that, and a long span stays within the point budget
    // of the plot's width while keeping the window's first and newest value.
    void spansShowTheirMinutes_data() {
        QTest::addColumn<int>("spanIndex");
        QTest::addColumn<int>("minutes");
        QTest::newRow("1 minute") << 0 << 1;
        QTest::newRow("5 minutes") << 1 << 5;
        QTest::newRow("15 minutes") << 2 << 15;
        QTest::newRow("60 minutes") << 3 << 60;
    }
    void spansShowTheirMinutes() {
        QFETCH(int, spanIndex);
        QFETCH(int, minutes);
        TrendRig rig;
        rig.window.resize(1400, 600);
        rig.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        const int total = 70 * 100; // 70 minutes of passes
        rig.pass(total);
        auto* span = rig.find<QComboBox>("trendSpan");
        span->setCurrentIndex(spanIndex);
        QCOMPARE(span->currentText(), minutes == 1
                                          ? QStringLiteral("Last minute")
                                          : QStringLiteral("Last %1 minutes").arg(minutes));
        rig.window.redraw();
        const int newest = total - 1;
        const int first = newest - minutes * 100; // 100 passes a minute
        const QList<QPointF> points = rig.window.series(0)->points();
        const int inWindow = newest - first + 1;
        // A lowest and a highest value every two pixels of the plot.
        const int budget = std::max(200, int(rig.window.chart()->plotArea().width()));
        QVERIFY(budget > 600);
        if (inWindow <= budget) {
            QCOMPARE(points.size(), inWindow);
            for (int i = 0; i < inWindow; ++i)
                QCOMPARE(points[i], QPointF(msOf(first + i), first + i));
        } else {
            QVERIFY(points.size() <= budget);
            QVERIFY(points.size() > budget / 2);
        }
        QCOMPARE(points.first(), QPointF(msOf(first), first));
        QCOMPARE(points.last(), QPointF(msOf(newest), newest));
        QCOMPARE(rig.timeAxis()->min(), kStart.addMSecs(kPassMs * newest - minutes * 60000));
        QCOMPARE(rig.timeAxis()->max(), kStart.addMSecs(kPassMs * newest));
        QVERIFY(rig.valueAxis()->min() <= first);
        QVERIFY(rig.valueAxis()->max() >= newest);
        QVERIFY(rig.valueAxis()->max() - rig.valueAxis()->min() < 2.0 * (newest - first + 10));
    }

    // Ticked channels each get a series with their own values; passes before
    // the tick show at once; an untick removes the series.
    void tickedChannelsCarryTheirValues() {
        TrendRig rig;
        QVERIFY(rig.window.series(0) && rig.window.series(1) && rig.window.series(2));
        QVERIFY(!rig.window.series(34));
        rig.pass(5);
        rig.window.channels().setChecked(34, true); // frequency
        rig.window.channels().setChecked(54, true); // kVAh c
        rig.window.channels().setChecked(0, false);
        QVERIFY(!rig.window.series(0));
        QCOMPARE(rig.window.chart()->series().size(), 4);
        for (std::size_t c : {std::size_t(1), std::size_t(34), std::size_t(54)}) {
            QLineSeries* s = rig.window.series(c);
            QVERIFY(s);
            QCOMPARE(s->name(), kv::trendChannelLabel(c));
            QCOMPARE(s->count(), 5);
            for (int n = 0; n < 5; ++n)
                QCOMPARE(s->at(n), QPointF(msOf(n), double(kvtest::trendPassValue(n, c))));
        }
        // The list shows the latest values.
        const QModelIndex latest = rig.window.channels().index(34, kv::TrendChannelModel::Value);
        QCOMPARE(latest.data().toString(), QString::fromLatin1(kv::trendValueText(4 + 34)));
    }

    // Every column of the list is whole inside the view: a value cut at its
    // edge would read as another number.
    void theListShowsWholeColumns() {
        TrendRig rig;
        rig.pass(1);
        auto* view = rig.find<QTableView>("trendChannels");
        QVERIFY(view);
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        const QHeaderView* header = view->horizontalHeader();
        QVERIFY2(
            header->length() <= view->viewport()->width(),
            qPrintable(
                QStringLiteral("%1 > %2").arg(header->length()).arg(view->viewport()->width())));
        // The widest values a meter gives fit the value column: a negative
        // power of six digits before the point, a factor of eight after it.
        const QFontMetrics fm = view->fontMetrics();
        const int value = kv::TrendChannelModel::Value;
        for (const float v : {-123456.78f, -0.12345678f, 9999999.0f}) {
            const QString text = QString::fromLatin1(kv::trendValueText(v));
            QVERIFY2(fm.horizontalAdvance(text) < header->sectionSize(value), qPrintable(text));
        }
    }

    // Many passes between two redraws cost one redraw, which shows the last.
    void redrawsAreCoalesced() {
        TrendRig rig;
        int replaced = 0;
        connect(rig.window.series(0), &QXYSeries::pointsReplaced, this, [&] { ++replaced; });
        rig.pass(50);
        QCOMPARE(replaced, 0);
        QTRY_COMPARE(replaced, 1);
        QCOMPARE(rig.window.series(0)->count(), 50);
        QCOMPARE(rig.window.series(0)->points().last().y(), 49.0);
        rig.pass();
        QTRY_COMPARE(replaced, 2);
        QCOMPARE(rig.window.series(0)->count(), 51);
    }

    // Pause freezes the chart while the history (and any recording) goes on;
    // resume shows the passes of the pause at once.
    void pauseFreezesTheChartOnly() {
        TrendRig rig;
        rig.pass(3);
        rig.window.redraw();
        auto* pause = rig.find<QPushButton>("trendPause");
        pause->click();
        QCOMPARE(pause->text(), QStringLiteral("&Resume"));
        QVERIFY(rig.status().startsWith(QStringLiteral("Paused")));
        rig.pass(4);
        // Nothing to wait for but the absence of a redraw: twice its interval.
        QTest::qWait(2 * kv::LiveTrendWindow::kRedrawMs);
        QCOMPARE(rig.window.series(0)->count(), 3);
        QCOMPARE(rig.trend.session().history.size(), std::size_t(7));
        pause->click();
        QCOMPARE(pause->text(), QStringLiteral("&Pause"));
        QCOMPARE(rig.window.series(0)->count(), 7);
    }

    // A closed window keeps no redraws going and draws what came when it
    // shows again.
    void closedWindowDrawsWhenShown() {
        TrendRig rig;
        rig.pass(2);
        rig.window.redraw();
        rig.window.close();
        rig.pass(3);
        // Nothing to wait for but the absence of a redraw: twice its interval.
        QTest::qWait(2 * kv::LiveTrendWindow::kRedrawMs);
        QCOMPARE(rig.window.series(0)->count(), 2);
        rig.window.show();
        QCOMPARE(rig.window.series(0)->count(), 5);
    }

    // The value axis follows the data up and down.
    void valueAxisFollowsTheData() {
        TrendRig rig;
        rig.window.channels().setChecked(1, false);
        rig.window.channels().setChecked(2, false);
        rig.find<QComboBox>("trendSpan")->setCurrentIndex(1); // 5 minutes
        rig.pass(2);                                          // V-N a: 0, 1
        rig.window.redraw();
        QVERIFY(rig.valueAxis()->min() <= 0 && rig.valueAxis()->max() >= 1);
        QVERIFY(rig.valueAxis()->max() < 5);
        rig.passes = 400;
        rig.pass(); // V-N a: 400
        rig.window.redraw();
        QVERIFY(rig.valueAxis()->min() <= 0 && rig.valueAxis()->max() >= 400);
        rig.find<QComboBox>("trendSpan")->setCurrentIndex(0); // only pass 400 in the last minute
        QVERIFY(rig.valueAxis()->min() > 300 && rig.valueAxis()->min() <= 400);
        QVERIFY(rig.valueAxis()->max() >= 400 && rig.valueAxis()->max() < 500);
    }

    // Each unit has an axis of its own that follows only its channels; an
    // axis goes with its last channel.
    void unitsHaveTheirOwnAxes() {
        TrendRig rig;
        rig.window.channels().setChecked(24, true); // PF a
        rig.window.channels().setChecked(15, true); // kW total
        rig.pass(5); // V-N a..c: 0..6, kW total: 15..19, PF a: 24..28
        rig.window.redraw();
        const auto axisOf = [&](std::size_t c) {
            for (QAbstractAxis* a : rig.window.series(c)->attachedAxes())
                if (a->orientation() == Qt::Vertical) return qobject_cast<QValueAxis*>(a);
            return static_cast<QValueAxis*>(nullptr);
        };
        QCOMPARE(rig.window.chart()->axes(Qt::Vertical).size(), 3);
        QCOMPARE(axisOf(0), axisOf(2));
        QCOMPARE(axisOf(0)->titleText(), QStringLiteral("V"));
        QCOMPARE(axisOf(24)->titleText(), QStringLiteral("PF"));
        QCOMPARE(axisOf(15)->titleText(), QStringLiteral("kW"));
        const auto covers = [](QValueAxis* a, double lo, double hi) {
            return a->min() <= lo && a->max() >= hi && a->max() - a->min() < 3 * (hi - lo);
        };
        QVERIFY(covers(axisOf(0), 0, 6));
        QVERIFY(covers(axisOf(15), 15, 19));
        QVERIFY(covers(axisOf(24), 24, 28));
        QVERIFY(axisOf(0)->max() < 15);
        rig.window.channels().setChecked(24, false);
        QCOMPARE(rig.window.chart()->axes(Qt::Vertical).size(), 2);
        rig.window.channels().setChecked(24, true);
        QCOMPARE(axisOf(24)->titleText(), QStringLiteral("PF"));
        QVERIFY(covers(axisOf(24), 24, 28));
    }

    // The shown lines wear colours of their own, however they were ticked
    // (with the chart's theme V-N a and PF b were the same blue); a colour
    // given back is handed out again.
    void shownLinesHaveTheirOwnColours_data() {
        QTest::addColumn<QList<int>>("ticked");
        QTest::newRow("six, V-N a and PF b among them") << QList<int>{8, 12, 16, 25};
        QTest::newRow("twelve") << QList<int>{3, 4, 5, 6, 7, 8, 9, 10, 11};
        QTest::newRow("one unticked, another ticked") << QList<int>{-1, 30, 31};
    }
    void shownLinesHaveTheirOwnColours() {
        QFETCH(QList<int>, ticked);
        TrendRig rig; // V-N a, b, c ticked
        for (int c : ticked)
            rig.window.channels().setChecked(std::size_t(std::abs(c)), c >= 0);
        QSet<QRgb> colours;
        int shown = 0;
        for (std::size_t c = 0; c < kv::kTrendChannelCount; ++c)
            if (QLineSeries* s = rig.window.series(c)) {
                ++shown;
                colours.insert(s->color().rgb());
            }
        QVERIFY(shown >= 4);
        QCOMPARE(colours.size(), shown);
    }

    // Twelve seconds without a pass (off line): a band hides the line
    // between the passes either side, so the chart shows the gap.
    void timeOffLineIsAGap() {
        TrendRig rig;
        rig.pass(5);
        rig.window.redraw();
        QVERIFY(rig.window.gapBands()->path().isEmpty());
        rig.passes += 20; // 12 s go by without a pass
        rig.pass(5);
        rig.window.redraw();
        QCoreApplication::sendPostedEvents();
        const QRectF band = rig.window.gapBands()->path().boundingRect();
        QVERIFY(!band.isEmpty());
        QChart* chart = rig.window.chart();
        QLineSeries* line = rig.window.series(0);
        const double before = chart->mapToPosition(QPointF(msOf(4), 0), line).x();
        const double after = chart->mapToPosition(QPointF(msOf(25), 0), line).x();
        QVERIFY2(band.left() > before && band.right() < after &&
                     band.width() > (after - before) / 2,
                 qPrintable(QStringLiteral("%1..%2 in %3..%4")
                                .arg(band.left())
                                .arg(band.right())
                                .arg(before)
                                .arg(after)));
        QCOMPARE(band.height(), chart->plotArea().height());
        // On screen: where the line would cross the gap, the band's colour.
        auto* view = rig.window.findChild<QChartView*>(QStringLiteral("trendChart"));
        QVERIFY(view);
        const QPointF middle = chart->mapToPosition((line->at(4) + line->at(5)) / 2,
                                                    line); // the straight line's middle
        const QImage shown = view->grab().toImage();
        const QPoint at = view->mapFromScene(chart->mapToScene(middle));
        QCOMPARE(shown.pixelColor(at), QColor(238, 238, 238));
        // The lines still hold every pass.
        QCOMPARE(line->count(), 10);
    }

    // Passes from another meter (the port changed to another one) start a
    // new segment with a line that names the meter; the same meter again
    // marks nothing.
    void anotherMetersPassesStartASegment() {
        TrendRig rig;
        const auto passFrom = [&](const QByteArray& serial) {
            kv::PassReadings p = kvtest::trendPass(rig.passes);
            p.pollBlock.replace(324, 16, serial.leftJustified(16, '\0'));
            emit rig.form.form->pollPassEnded(kv::decodeReadings(p));
            ++rig.passes;
        };
        for (int i = 0; i < 4; ++i)
            passFrom("KV4870SN00000001");
        ++rig.passes; // a pass's time to change the port: too short to count as off line
        for (int i = 0; i < 4; ++i)
            passFrom("KV4870SN00000002");
        rig.window.redraw();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(rig.window.meterMarkTexts(), QStringList{"meter KV4870SN00000002"});
        const QRectF mark = rig.window.meterMarks()->path().boundingRect();
        QChart* chart = rig.window.chart();
        const double x = chart->mapToPosition(QPointF(msOf(5), 0), rig.window.series(0)).x();
        QVERIFY2(std::fabs(mark.left() - x) < 1.5 && mark.width() < 1,
                 qPrintable(QStringLiteral("%1 %2").arg(mark.left()).arg(x)));
        QCOMPARE(mark.height(), chart->plotArea().height());
        // The line is not joined across the change.
        const QRectF band = rig.window.gapBands()->path().boundingRect();
        const double before = chart->mapToPosition(QPointF(msOf(3), 0), rig.window.series(0)).x();
        QVERIFY2(band.left() > before && band.right() < x,
                 qPrintable(QStringLiteral("%1..%2 in %3..%4")
                                .arg(band.left())
                                .arg(band.right())
                                .arg(before)
                                .arg(x)));
        for (int i = 0; i < 3; ++i)
            passFrom("KV4870SN00000002");
        passFrom("KV4870SN00000001");
        rig.window.redraw();
        QCOMPARE(rig.window.meterMarkTexts(),
                 (QStringList{"meter KV4870SN00000002", "meter KV4870SN00000001"}));
    }

    // Record writes a row a pass of the ticked channels until Stop.
    void recordsUntilStopped() {
        TrendRig rig;
        QTemporaryDir dir;
        const QString path = dir.filePath("trend.csv");
        auto* record = rig.find<QPushButton>("trendRecord");
        auto* stop = rig.find<QPushButton>("trendStop");
        QVERIFY(record->isEnabled() && !stop->isEnabled());
        rig.pass(); // before the recording: not in the file
        rig.window.channels().setChecked(2, false);
        rig.window.channels().setChecked(34, true);
        QVERIFY(rig.window.record(path));
        QVERIFY(!record->isEnabled() && stop->isEnabled());
        QCOMPARE(rig.status(), QStringLiteral("Recording to trend.csv: 0 rows"));
        rig.pass();
        QCOMPARE(rig.status(), QStringLiteral("Recording to trend.csv: 1 row"));
        rig.pass();
        QCOMPARE(rig.status(), QStringLiteral("Recording to trend.csv: 2 rows"));
        stop->click();
        rig.pass();
        QVERIFY(record->isEnabled() && !stop->isEnabled());
        // Which file holds the recording, and how many rows.
        QCOMPARE(rig.status(),
                 QStringLiteral("Recorded 2 rows to %1").arg(QDir::toNativeSeparators(path)));
        QCOMPARE(fileBytes(path), QByteArray("Time,voltage_n_a,voltage_n_b,frequency\r\n"
                                             "2026-12-18T10:00:00.600,1,2,35\r\n"
                                             "2026-12-18T10:00:01.200,2,3,36\r\n"));
        QVERIFY(rig.form.messages.shown.empty());
    }

    void unwritableRecordFileIsSaid() {
        TrendRig rig;
        QVERIFY(!rig.window.record(QStringLiteral("/nonexistent-folder/trend.csv")));
        QCOMPARE(rig.form.messages.shown.size(), std::size_t(1));
        const auto& shown = rig.form.messages.shown.front();
        QCOMPARE(shown.text, QStringLiteral("The recording did not start."));
        QVERIFY2(shown.detail.contains(QStringLiteral("/nonexistent-folder/trend.csv")),
                 qPrintable(shown.detail));
        QVERIFY(rig.find<QPushButton>("trendRecord")->isEnabled());
        QCOMPARE(rig.status(), QStringLiteral("Not recording"));
        // Nothing ticked: nothing to record.
        for (std::size_t c : {0, 1, 2})
            rig.window.channels().setChecked(c, false);
        QTemporaryDir dir;
        QVERIFY(!rig.window.record(dir.filePath("x.csv")));
        QCOMPARE(rig.form.messages.shown.back().text,
                 QStringLiteral("Tick the channels to record first."));
        QVERIFY(!QFile::exists(dir.filePath("x.csv")));
    }

    // View > Live trend opens one window that shows the passes from the
    // program's start; a recording that fails with the window closed says so.
    void menuEntryAndFailureWithTheWindowClosed() {
        kvtest::MainWindowRig rig;
        kv::MainWindow& main = rig.window;
        kvtest::RecordingPresenter& messages = rig.messages;
        auto* action = main.findChild<QAction*>(QStringLiteral("actionLiveTrend"));
        QVERIFY(action);
        QVERIFY(main.menu(kv::MainWindow::Menu::View)->actions().contains(action));
        QCOMPARE(action->text(), QStringLiteral("Live &trend"));
        QVERIFY(!action->shortcut().isEmpty());
        for (int n = 0; n < 3; ++n)
            emit main.form().pollPassEnded(kv::decodeReadings(kvtest::trendPass(n)));
        action->trigger();
        action->trigger();
        const auto windows = main.findChildren<kv::LiveTrendWindow*>();
        QCOMPARE(windows.size(), 1);
        kv::LiveTrendWindow* w = windows.front();
        QCOMPARE(w->objectName(), QStringLiteral("LiveTrendWindow"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Live trend"));
        QCOMPARE(w->series(0)->count(), 3);

        QTemporaryDir dir;
        const QString path = dir.filePath("trend.csv");
        QVERIFY(w->record(path));
        w->close();
        const QByteArray header = fileBytes(path);
        {
            const kvtest::FileSizeLimit limit(header.size() + 10);
            QVERIFY(limit.ok());
            emit main.form().pollPassEnded(kv::decodeReadings(kvtest::trendPass(3)));
        }
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("The recording stopped.")});
        QVERIFY(messages.shown.front().detail.contains(path));
        // The history files it as what it is: a file's error, not the port's.
        const kv::MessageHistory& history = main.findChild<kv::DiagnosticsHub*>()->history();
        QVERIFY(history.size() > 0);
        const kv::LoggedMessage& said = history.at(history.size() - 1);
        QVERIFY2(said.text.startsWith(QStringLiteral("The recording stopped.")),
                 qPrintable(said.text));
        QCOMPARE(kv::messageKindName(said.kind), QStringLiteral("file"));
        QCOMPARE(fileBytes(path), header);
        QVERIFY(w->findChild<QPushButton*>(QStringLiteral("trendRecord"))->isEnabled());
    }
};

QTEST_MAIN(TestLiveTrendWindow)
#include "tst_live_trend_window.moc"

#include "lpread/lp_data_reader.h"
#include "lpread/lp_tidy_export.h"
#include "ui/charts/lp_chart_window.h"
#include "ui/main_window.h"

#include "fake_serial_port.h"
#include "patience.h"
#include "recording_presenter.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDateTimeAxis>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kv;

namespace {

// Intervals of 15 minutes with a gap (1:45, 2:00 missing) and, after a
// resume answered No, 1:15 and 1:30 again; then a group with other channels.
const QByteArray kFile = "Date : 2011/1/27  01:00:00\r\n"
                         "Date,Time,kW_avg(interval),kWh+(total),Vln_avg(point)\r\n"
                         "2011/1/27,1:0:0,1.5000,100.0000,230.1000\r\n"
                         "2011/1/27,1:15:0,2.0000,100.5000,230.2000\r\n"
                         "2011/1/27,1:30:0,-2.2500,101.0000,230.3000\r\n"
                         "2011/1/27,2:15:0,4.0000,102.0000,230.4000\r\n"
                         "Date : 2011/1/27  03:00:00\r\n"
                         "Date,Time,kW_avg(interval),kWh+(total),Vln_avg(point)\r\n"
                         "2011/1/27,1:15:0,2.5000,100.5000,230.2000\r\n"
                         "2011/1/27,1:30:0,3.0000,101.0000,230.3000\r\n"
                         "Date : 2011/1/27  04:00:00\r\n"
                         "Date,Time,PF_avg\r\n"
                         "2011/1/28,0:0:0,0.9000\r\n"
                         "2011/1/28,0:15:0,0.8000\r\n";

QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write");
    return path;
}

// The meter-clock second of each point of a series, and its value.
QList<QPair<qint64, double>> pointsOf(const LpChartWindow& w, int channel) {
    QList<QPair<qint64, double>> out;
    for (const QPointF& p : w.points(channel))
        out << qMakePair(qint64(std::llround((p.x() - w.xOffsetMs()) / 1000)), p.y());
    return out;
}

// Shows `w` at `size`, opens `path` in it and waits for the file to be read
// and the window laid out for its texts, the lines for the plot area that
// leaves, as a window on show is; false when the window never showed or the
// file was not read in time.
bool shownWithFile(LpChartWindow& w, QSize size, const QString& path) {
    w.resize(size);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) return false;
    w.openFile(path);
    if (!QTest::qWaitFor([&] { return !w.isLoading(); }, kvtest::kPatienceMs)) return false;
    QCoreApplication::sendPostedEvents();
    return true;
}

// The label's text, wrapped at its width, fits into the label: nothing of it
// is cut or elided.
bool showsWhole(const QLabel* l) {
    const QRect room = l->contentsRect();
    const QRect needed = l->fontMetrics().boundingRect(QRect(0, 0, room.width(), 1 << 20),
                                                       Qt::TextWordWrap, l->text());
    return l->wordWrap() && needed.width() <= room.width() && needed.height() <= room.height();
}

qint64 at(int day, int h, int m) {
    return QDateTime(QDate(2011, 1, day), QTime(h, m), Qt::UTC).toSecsSinceEpoch();
}

} // namespace

class TestLpChartWindow : public QObject {
    Q_OBJECT
  private slots:
    void seriesHoldTheFilesValues() {
        QTemporaryDir dir;
        LpChartWindow w(dir.path());
        w.openFile(write(dir, "a.csv", kFile));
        QTRY_VERIFY_WITH_TIMEOUT(!w.isLoading(), kvtest::kPatienceMs);
        QCOMPARE(w.tables().size(), 2u);
        QCOMPARE(w.tableIndex(), 0);
        // Each interval once, sorted, the later record of a repeat winning.
        QCOMPARE(pointsOf(w, 0), (QList<QPair<qint64, double>>{{at(27, 1, 0), 1.5},
                                                               {at(27, 1, 15), 2.5},
                                                               {at(27, 1, 30), 3.0},
                                                               {at(27, 2, 15), 4.0}}));
        QCOMPARE(pointsOf(w, 1).last(), qMakePair(at(27, 2, 15), 102.0));
        // The axis shows the meter's own clock time.
        QCOMPARE(w.timeAxis()->min().addSecs(450).time(), QTime(1, 0));
        // Energy, power and voltage each get an axis of their own.
        QCOMPARE(w.series(0)->attachedAxes().size(), 2);
        QVERIFY(w.series(0)->attachedAxes()[1] != w.series(1)->attachedAxes()[1]);
        QVERIFY(w.series(1)->attachedAxes()[1] != w.series(2)->attachedAxes()[1]);
        const QString summary = w.findChild<QLabel*>("lpChartSummary")->text();
        QVERIFY2(summary.contains("4 intervals every 15 min · Gaps (▲): 1 (2 intervals missing) · "
                                  "Repeated intervals (■): 2"),
                 qPrintable(summary));

        // Unticking a channel takes its line away, the others stay.
        w.findChild<QCheckBox*>("lpChannel2")->setChecked(false);
        QVERIFY(!w.series(1));
        QCOMPARE(pointsOf(w, 2).first(), qMakePair(at(27, 1, 0), 230.1));

        // The other set of channels.
        w.showTable(1);
        QCOMPARE(pointsOf(w, 0),
                 (QList<QPair<qint64, double>>{{at(28, 0, 0), 0.9}, {at(28, 0, 15), 0.8}}));
        QVERIFY(w.findChild<QLabel*>("lpChartSummary")->text().contains("Gaps (▲): 0"));
    }

    void hoverNamesIntervalTimeAndValues() {
        QTemporaryDir dir;
        LpChartWindow w(dir.path());
        const QString path = write(dir, "a.csv", kFile);
        w.openFile(path);
        QTRY_VERIFY_WITH_TIMEOUT(!w.isLoading(), kvtest::kPatienceMs);
        const double x = double(at(27, 1, 14)) * 1000 + w.xOffsetMs();
        QCOMPARE(w.hoverText(x), "Interval 1 · 2011-01-27 01:15:00 · kW_avg(interval) 2.5000 · "
                                 "kWh+(total) 100.5000 · Vln_avg(point) 230.2000");
        // The download's range gives the meter's interval numbers of its section.
        w.openFile(path, 101, 102);
        QTRY_VERIFY_WITH_TIMEOUT(!w.isLoading(), kvtest::kPatienceMs);
        w.showTable(1);
        QVERIFY(w.hoverText(double(at(28, 0, 20)) * 1000 + w.xOffsetMs())
                    .startsWith("Interval 102 · 2011-01-28 00:15:00 · PF_avg 0.8000"));
    }

    void zoomRefinesThePointsToTheRange() {
        QTemporaryDir dir;
        QByteArray big = "Date : x\r\nDate,Time,kW_avg(interval)\r\n";
        for (int i = 0; i < 20000; ++i)
            big += QStringLiteral("%1/%2/%3,%4:%5:0,%6\r\n")
                       .arg(2011)
                       .arg(1 + i / 2880)
                       .arg(1 + i / 96 % 30)
                       .arg(i / 4 % 24)
                       .arg(15 * (i % 4))
                       .arg(i % 97)
                       .toLatin1();
        LpChartWindow w(dir.path());
        QVERIFY(shownWithFile(w, {800, 500}, write(dir, "big.csv", big)));
        const qsizetype whole = w.points(0).size();
        QVERIFY2(whole < 20000 / 2, qPrintable(QString::number(whole)));
        auto* axis = w.timeAxis();
        const QDateTime from = axis->min().addDays(3), to = from.addSecs(6 * 3600);
        axis->setRange(from, to);
        // Six hours: every interval of them, with a neighbour on each side.
        QCOMPARE(w.points(0).size(), 24 + 2);
        w.resetZoom();
        QCOMPARE(w.points(0).size(), whole);
    }

    // A zoom lays the lines out once, with the points for the new range: the
    // picture is the one a fresh layout of the same range gives.
    void zoomedPictureMatchesAFreshLayout() {
        QTemporaryDir dir;
        QByteArray bytes = "Date : x\r\nDate,Time,kW_avg(interval),kWh+(total)\r\n";
        for (int i = 0; i < 3000; ++i)
            bytes += QStringLiteral("2011/%1/%2,%3:%4:0,%5,%6\r\n")
                         .arg(1 + i / 2880)
                         .arg(1 + i / 96 % 28)
                         .arg(i / 4 % 24)
                         .arg(15 * (i % 4))
                         .arg(std::sin(i * 0.05) * 10)
                         .arg(i * 0.5)
                         .toLatin1();
        const QString path = write(dir, "z.csv", bytes);
        QImage pictures[2];
        for (int k = 0; k < 2; ++k) {
            LpChartWindow w(dir.path());
            QVERIFY(shownWithFile(w, {800, 500}, path));
            w.timeAxis()->setRange(w.timeAxis()->min().addDays(5), w.timeAxis()->min().addDays(7));
            if (k == 1) {
                // Rebuilding the lines lays them out afresh.
                w.setChannelShown(0, false);
                w.setChannelShown(0, true);
            }
            QVERIFY(w.savePicture(dir.filePath(QStringLiteral("p%1.png").arg(k))));
            pictures[k] = QImage(dir.filePath(QStringLiteral("p%1.png").arg(k)));
        }
        QVERIFY(!pictures[0].isNull());
        QCOMPARE(pictures[0], pictures[1]);
    }

    void linesAreDrawnWhereTheAxesPutThem_data() {
        QTest::addColumn<int>("days"); // shown from day 3; 0: the whole file
        QTest::newRow("whole file") << 0;
        QTest::newRow("two days") << 2;
        QTest::newRow("three hours") << -1;
    }
    // On screen and in the picture each line's points sit where the chart's
    // axes put them, in the channel's colour; a channel switched off leaves
    // no pixel of it; the SVG picture has the lines as vectors.
    void linesAreDrawnWhereTheAxesPutThem() {
        QFETCH(int, days);
        QTemporaryDir dir;
        QByteArray bytes = "Date : x\r\nDate,Time,kW_avg(interval),kWh+(total)\r\n";
        for (int i = 0; i < 3000; ++i)
            bytes += QStringLiteral("2011/%1/%2,%3:%4:0,%5,%6\r\n")
                         .arg(1 + i / 2880)
                         .arg(1 + i / 96 % 28)
                         .arg(i / 4 % 24)
                         .arg(15 * (i % 4))
                         .arg(std::sin(i * 0.05) * 10 + (i % 17 == 0 ? 25 : 0))
                         .arg(i * 0.5)
                         .toLatin1();
        LpChartWindow w(dir.path());
        QVERIFY(shownWithFile(w, {900, 560}, write(dir, "l.csv", bytes)));
        const QDateTime start = w.timeAxis()->min().addDays(3);
        if (days > 0) w.timeAxis()->setRange(start, start.addDays(days));
        if (days < 0) w.timeAxis()->setRange(start, start.addSecs(3 * 3600));
        auto* view = w.findChild<QChartView*>("lpChartView");
        const QColor first(0x1f77b4), second(0xff7f0e);
        const QRectF area = view->chart()->plotArea();
        QVERIFY(w.savePicture(dir.filePath("l.png")));
        const QImage picture(dir.filePath("l.png"));
        for (const QImage& image : {view->viewport()->grab().toImage(), picture}) {
            const QPoint offset = image.size() == view->viewport()->size()
                                      ? QPoint()
                                      : view->viewport()->mapTo(view, QPoint());
            int inside = 0, found = 0;
            for (const QPointF& v : w.points(0)) {
                const QPointF at = view->chart()->mapToPosition(v, w.series(0));
                if (!area.adjusted(2, 2, -2, -2).contains(at)) continue;
                ++inside;
                const QPoint p = view->mapFromScene(view->chart()->mapToScene(at)) + offset;
                bool mine = false, anyLine = false;
                for (int dx = -1; dx <= 1; ++dx)
                    for (int dy = -1; dy <= 1; ++dy) {
                        const QColor c = image.pixelColor(p + QPoint(dx, dy));
                        mine |= c == first;
                        anyLine |= c == first || c == second;
                    }
                QVERIFY2(anyLine, qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
                found += mine;
            }
            QVERIFY(inside >= 10);
            QVERIFY2(found >= inside * 95 / 100,
                     qPrintable(QStringLiteral("%1 of %2").arg(found).arg(inside)));
        }

        QVERIFY(w.savePicture(dir.filePath("l.svg")));
        QFile svg(dir.filePath("l.svg"));
        QVERIFY(svg.open(QIODevice::ReadOnly));
        const QByteArray text = svg.readAll();
        QVERIFY(text.contains("<polyline"));
        QVERIFY(text.contains("#1f77b4"));

        w.setChannelShown(0, false);
        QCoreApplication::sendPostedEvents();
        const QImage without = view->viewport()->grab().toImage();
        for (int y = int(area.top()); y < int(area.bottom()); ++y)
            for (int x = int(area.left()); x < int(area.right()); ++x)
                QVERIFY(without.pixelColor(x, y) != first);
        QVERIFY(w.points(0).isEmpty());
    }

    // The wheel zooms around the pointer, a right-button drag pans, Home
    // resets; the pointer's interval shows below the chart.
    void mouseAndKeys() {
        QTemporaryDir dir;
        LpChartWindow w(dir.path());
        QVERIFY(shownWithFile(w, {800, 500}, write(dir, "a.csv", kFile)));
        auto* view = w.findChild<QChartView*>("lpChartView");
        QWidget* port = view->viewport();
        const QRectF area = view->chart()->plotArea();
        const auto span = [&] { return w.timeAxis()->min().msecsTo(w.timeAxis()->max()); };
        const qint64 whole = span();
        // The time under the pointer stays under it.
        const QPoint at(int(area.left() + area.width() / 4), int(area.center().y()));
        const double before = view->chart()->mapToValue(at, w.series(0)).x();
        QWheelEvent wheel(at, port->mapToGlobal(at), {}, {0, 240}, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(port, &wheel);
        QVERIFY(span() < whole * 0.7);
        QVERIFY(std::fabs(view->chart()->mapToValue(at, w.series(0)).x() - before) < 1000);

        const QDateTime min = w.timeAxis()->min();
        QTest::mousePress(port, Qt::RightButton, {}, at);
        QMouseEvent move(QEvent::MouseMove, at - QPoint(50, 0),
                         port->mapToGlobal(at - QPoint(50, 0)), Qt::NoButton, Qt::RightButton,
                         Qt::NoModifier);
        QApplication::sendEvent(port, &move);
        QTest::mouseRelease(port, Qt::RightButton, {}, at - QPoint(50, 0));
        QVERIFY(w.timeAxis()->min() > min);

        QTest::keyClick(view, Qt::Key_Home);
        QCOMPARE(span(), whole);

        // Hovering over 1:15 names that interval.
        const QPointF p = view->chart()->mapToPosition(w.points(0).at(1), w.series(0));
        QMouseEvent hover(QEvent::MouseMove, p, port->mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(port, &hover);
        QTRY_VERIFY(w.findChild<QLabel*>("lpChartHover")
                        ->text()
                        .startsWith("Interval 1 · 2011-01-27 01:15:00 · kW_avg(interval) 2.5000"));
    }

    // A file's summary and the pointer's interval, each longer than the
    // window is wide, leave the window as wide as it was: both wrap, whole
    // on screen and for screen readers.
    void longTextsLeaveTheWindowsWidth() {
        QTemporaryDir dir;
        LpChartWindow w(dir.path());
        QVERIFY(shownWithFile(w, {600, 400}, write(dir, "a.csv", kFile)));
        auto* view = w.findChild<QChartView*>("lpChartView");
        auto* summary = w.findChild<QLabel*>("lpChartSummary");
        auto* hover = w.findChild<QLabel*>("lpChartHover");
        const QPointF p = view->chart()->mapToPosition(w.points(0).at(1), w.series(0));
        QMouseEvent move(QEvent::MouseMove, p, view->viewport()->mapToGlobal(p), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        QTRY_VERIFY(hover->text().endsWith("Vln_avg(point) 230.2000"));
        QVERIFY(summary->text().endsWith("Repeated intervals (■): 2"));
        // Both are longer than their room; what the layout needs is not.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (const QLabel* l : {summary, hover})
            QVERIFY2(l->fontMetrics().horizontalAdvance(l->text()) > l->width(),
                     qPrintable(l->text()));
        QVERIFY2(w.minimumSizeHint().width() <= w.width(),
                 qPrintable(QString::number(w.minimumSizeHint().width())));
        QCOMPARE(w.width(), 600);
        QVERIFY2(showsWhole(hover), qPrintable(hover->text()));
    }

    // Twelve channels at the window's default width: the pointer's interval
    // is on show whole, every value (it was cut off at the sixth).
    void hoverShowsEveryChannelAtTheDefaultWidth() {
        QTemporaryDir dir;
        QByteArray bytes = "Date : x\r\nDate,Time";
        QByteArray record = "2011/1/27,1:0:0";
        for (int c = 1; c <= 12; ++c) {
            bytes += ",kWh+(total)";
            record += QByteArray(",") + QByteArray::number(100000 + c) + ".1234";
        }
        bytes += "\r\n" + record + "\r\n" + QByteArray(record).replace("1:0:0", "1:15:0") + "\r\n";
        LpChartWindow w(dir.path());
        const QSize defaultSize = w.size();
        QVERIFY(shownWithFile(w, defaultSize, write(dir, "twelve.csv", bytes)));
        auto* view = w.findChild<QChartView*>("lpChartView");
        auto* hover = w.findChild<QLabel*>("lpChartHover");
        const int plotHeight = view->height();
        const QPointF p = view->chart()->mapToPosition(w.points(0).at(0), w.series(0));
        QMouseEvent move(QEvent::MouseMove, p, view->viewport()->mapToGlobal(p), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        QTRY_VERIFY2(hover->text().endsWith("kWh+(total)_12 100012.1234"),
                     qPrintable(hover->text()));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QVERIFY2(showsWhole(hover), qPrintable(hover->text()));
        QCOMPARE(w.size(), defaultSize);
        QCOMPARE(view->height(), plotHeight); // the chart did not jump
    }

    void badFileNamesFileAndLine() {
        QTemporaryDir dir;
        LpChartWindow w(dir.path());
        w.openFile(write(dir, "bad.csv", QByteArray(kFile).replace("230.3000", "23O.3")));
        QTRY_VERIFY_WITH_TIMEOUT(!w.isLoading(), kvtest::kPatienceMs);
        auto* message = w.findChild<QLabel*>("lpChartMessage");
        QVERIFY(!message->isHidden());
        QVERIFY2(message->text().startsWith(
                     "bad.csv, line 5: column 5 (Vln_avg(point)): \"23O.3\" is not a number"),
                 qPrintable(message->text()));
        QVERIFY(w.tables().empty());
        QVERIFY(!w.findChild<QWidget*>("lpChartTidy")->isEnabled());
    }

    // A large file reads in the background with progress and can be stopped.
    void stopReading() {
        QTemporaryDir dir;
        QByteArray big = "Date : x\r\nDate,Time,kW_avg(interval)\r\n";
        const QByteArray line = "2011/1/27,8:0:0,1.0000\r\n";
        big.reserve(big.size() + line.size() * 600000);
        for (int i = 0; i < 600000; ++i)
            big += line;
        LpChartWindow w(dir.path());
        w.openFile(write(dir, "big.csv", big));
        QVERIFY(w.isLoading());
        QVERIFY(!w.findChild<QWidget*>("lpChartProgress")->isHidden());
        // The press acts at once: the window waits for no piece of the file.
        w.findChild<QPushButton*>("lpChartCancel")->click();
        QVERIFY(!w.isLoading());
        QCOMPARE(w.findChild<QLabel*>("lpChartMessage")->text(), "big.csv: reading stopped");
        QVERIFY(w.tables().empty());
        QVERIFY(w.findChild<QWidget*>("lpChartProgress")->isHidden());

        // Closed while reading: the reading stops with the window.
        auto* gone = new LpChartWindow(dir.path());
        gone->openFile(dir.filePath("big.csv"));
        QVERIFY(gone->isLoading());
        delete gone;
    }

    // A FIFO (or any file that is not on disk) is refused before it is
    // opened, and the window can still be closed and used; on the old reader
    // it blocked in open() and closing the window hung in QThread::wait.
    void refusesAFifo() {
        QTemporaryDir dir;
        const QString fifo = dir.filePath("pipe.csv");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        auto* w = new LpChartWindow(dir.path());
        w->openFile(fifo);
        const bool refused = QTest::qWaitFor([&] { return !w->isLoading(); }, kvtest::kPatienceMs);
        if (!refused) {
            // Frees a reader blocked in open(), so that the failure is reported.
            const int unblock = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            QTest::qWait(100);
            if (unblock >= 0) ::close(unblock);
        }
        QVERIFY(refused);
        auto* message = w->findChild<QLabel*>("lpChartMessage");
        QVERIFY(!message->isHidden());
        QVERIFY2(message->text().contains("pipe.csv: is not a regular file"),
                 qPrintable(message->text()));
        QVERIFY(w->tables().empty());
        // A good file opens after it in the same window.
        w->openFile(write(dir, "a.csv", kFile));
        QTRY_VERIFY_WITH_TIMEOUT(!w->isLoading(), kvtest::kPatienceMs);
        QCOMPARE(w->tables().size(), 2u);
        delete w;
    }

    // A last line without its line end (cut inside "81.2500") is left out of
    // the chart and its exports, and the message names the file and line.
    void cutLastLineIsLeftOut() {
        QTemporaryDir dir;
        LpChartWindow w(dir.path());
        QVERIFY(shownWithFile(w, {700, 400}, write(dir, "cut.csv", kFile + "2011/1/28,0:30:0,81")));
        auto* message = w.findChild<QLabel*>("lpChartMessage");
        QVERIFY(!message->isHidden());
        QVERIFY2(message->text().contains("cut.csv, line 15: the last line has no line end"),
                 qPrintable(message->text()));
        w.showTable(1);
        QCOMPARE(pointsOf(w, 0),
                 (QList<QPair<qint64, double>>{{at(28, 0, 0), 0.9}, {at(28, 0, 15), 0.8}}));
        QVERIFY(w.exportCsv(dir.filePath("out"), true));
        QFile out(dir.filePath("out_long.csv"));
        QVERIFY(out.open(QIODevice::ReadOnly));
        const QByteArray exported = out.readAll();
        QVERIFY(exported.contains("2011-01-28T00:15:00,PF_avg,0.8"));
        QVERIFY2(!exported.contains("00:30:00"), exported.constData());
        // The command line's export says the same.
        const LpExportResult cli = lpExportFile(dir.filePath("cut.csv"), LpExportFormat::Tidy);
        QVERIFY2(cli.error.isEmpty(), qPrintable(cli.error));
        QCOMPARE(cli.warnings.size(), 1);
        QVERIFY(cli.warnings[0].startsWith("cut.csv, line 15: the last line has no line end"));
    }

    // Marks of a kind are one path with at most one mark per pixel column,
    // at the times of the gaps and repeats: many repeats do not make a
    // graphics item each.
    void marksAreOnePathPerKind() {
        QTemporaryDir dir;
        QByteArray bytes = "Date : x\r\nDate,Time,kW_avg(interval)\r\n";
        const auto record = [](int i) {
            return QStringLiteral("2011/1/%1,%2:%3:0,1.0000\r\n")
                .arg(1 + i / 96)
                .arg(i / 4 % 24)
                .arg(15 * (i % 4))
                .toLatin1();
        };
        // Two days with 8:00 missing on the first, then the first day again
        // and again: every interval of it repeated.
        for (int i = 0; i < 192; ++i)
            if (i != 32) bytes += record(i);
        for (int pass = 0; pass < 100; ++pass) {
            bytes += "Date : y\r\nDate,Time,kW_avg(interval)\r\n";
            for (int i = 0; i < 96; ++i)
                if (i != 32) bytes += record(i);
        }
        LpChartWindow w(dir.path());
        QVERIFY(shownWithFile(w, {800, 500}, write(dir, "many.csv", bytes)));
        const QLabel* summary = w.findChild<QLabel*>("lpChartSummary");
        QVERIFY2(summary->text().contains("Repeated intervals (■): 9500"),
                 qPrintable(summary->text()));
        auto* view = w.findChild<QChartView*>("lpChartView");
        const double plotWidth = view->chart()->plotArea().width();
        // 95 distinct repeated times on half the plot: fewer columns than marks.
        const int repeats = w.marksDrawn(LpChartWindow::Marks::Repeats);
        QVERIFY2(repeats > 40 && repeats <= 95 && repeats <= plotWidth,
                 qPrintable(QString::number(repeats)));
        QCOMPARE(w.marksDrawn(LpChartWindow::Marks::Gaps), 1);
        QVERIFY2(view->scene()->items().size() < 200,
                 qPrintable(QString::number(view->scene()->items().size())));
        // The gap's mark sits where 8:00 of the first day is on the time axis.
        const QRectF gap = w.marks(LpChartWindow::Marks::Gaps)->path().boundingRect();
        const double x8 =
            view->chart()
                ->mapToPosition(QPointF(double(at(1, 8, 0)) * 1000 + w.xOffsetMs(), 0), w.series(0))
                .x();
        QVERIFY2(std::fabs(gap.center().x() - x8) <= 1.5,
                 qPrintable(QStringLiteral("%1 %2").arg(gap.center().x()).arg(x8)));
        // Zoomed to the second day, no repeat is in range and none is drawn.
        w.timeAxis()->setRange(
            QDateTime::fromMSecsSinceEpoch(qint64(at(2, 1, 0) * 1000 + w.xOffsetMs())),
            QDateTime::fromMSecsSinceEpoch(qint64(at(2, 23, 0) * 1000 + w.xOffsetMs())));
        QCOMPARE(w.marksDrawn(LpChartWindow::Marks::Repeats), 0);
        QVERIFY(w.marks(LpChartWindow::Marks::Repeats)->path().isEmpty());
    }

    // Missing intervals (1:45 and 2:00) show as a gap: a band between the
    // intervals either side hides the line drawn across.
    void missingIntervalsAreAGap() {
        QTemporaryDir dir;
        LpChartWindow w(dir.path());
        QVERIFY(shownWithFile(w, {800, 500}, write(dir, "a.csv", kFile)));
        auto* view = w.findChild<QChartView*>("lpChartView");
        const auto x = [&](qint64 secs) {
            return view->chart()
                ->mapToPosition(QPointF(double(secs) * 1000 + w.xOffsetMs(), 0), w.series(0))
                .x();
        };
        const QRectF band = w.gapBands()->path().boundingRect();
        const double before = x(at(27, 1, 30)), after = x(at(27, 2, 15));
        QVERIFY2(band.left() > before && band.right() < after &&
                     band.width() > (after - before) / 2,
                 qPrintable(QStringLiteral("%1..%2 in %3..%4")
                                .arg(band.left())
                                .arg(band.right())
                                .arg(before)
                                .arg(after)));
        QCOMPARE(band.height(), view->chart()->plotArea().height());
        // Zoomed in elsewhere, the band goes with its times.
        w.timeAxis()->setRange(
            QDateTime::fromMSecsSinceEpoch(qint64(double(at(27, 0, 50)) * 1000 + w.xOffsetMs())),
            QDateTime::fromMSecsSinceEpoch(qint64(double(at(27, 1, 20)) * 1000 + w.xOffsetMs())));
        QVERIFY(w.gapBands()->path().isEmpty());
        // The other set of channels has no gap.
        w.showTable(1);
        QVERIFY(w.gapBands()->path().isEmpty());
    }

    void exportsPictureAndCsv() {
        QTemporaryDir dir;
        LpChartWindow w(dir.path());
        const QString path = write(dir, "a.csv", kFile);
        QVERIFY(shownWithFile(w, {700, 400}, path));
        QVERIFY(w.savePicture(dir.filePath("c.png")));
        QImage png(dir.filePath("c.png"));
        QVERIFY(!png.isNull());
        QVERIFY(png.width() > 300);
        QVERIFY(w.savePicture(dir.filePath("c.svg")));
        QFile svg(dir.filePath("c.svg"));
        QVERIFY(svg.open(QIODevice::ReadOnly));
        const QByteArray text = svg.readAll();
        QVERIFY(text.contains("<svg"));
        QVERIFY(text.contains("<polyline") || text.contains("<path"));

        QVERIFY(w.exportCsv(dir.filePath("out"), false));
        QFile tidy(dir.filePath("out_tidy_1.csv"));
        QVERIFY(tidy.open(QIODevice::ReadOnly));
        QCOMPARE(tidy.readAll(), lpTidyCsv(w.tables()[0]));
        QVERIFY(QFile::exists(dir.filePath("out_tidy_2.csv")));
        QVERIFY(w.exportCsv(dir.filePath("out"), true));
        QVERIFY(QFile::exists(dir.filePath("out_long.csv")));
    }

    // View > Load profile chart opens the newest file of "LP Data"; after a
    // download the status bar's "Show chart" opens that download.
    void menuAndStatusBarOpenTheChart() {
        QTemporaryDir dir;
        QDir(dir.path()).mkdir("LP Data");
        const QString older = write(dir, "LP Data/old.csv", kFile);
        QFile(older).setFileTime(QDateTime::currentDateTime().addDays(-1),
                                 QFileDevice::FileModificationTime);
        const QString newer = write(dir, "LP Data/new.csv", kFile);
        kvtest::VirtualClock clock;
        kvtest::VirtualPump pump{clock};
        kvtest::FakeSerialPort port{clock};
        kvtest::RecordingPresenter messages;
        MainWindow window({port, clock, pump, messages, {}, dir.path()});
        auto* action = window.findChild<QAction*>("actionLoadProfileChart");
        QVERIFY(action);
        QCOMPARE(action->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
        auto* button = window.statusBar()->findChild<QToolButton*>("showChartButton");
        QVERIFY(button);
        QVERIFY(button->isHidden());
        action->trigger();
        auto* chart = window.findChild<LpChartWindow*>("LpChartWindow");
        QVERIFY(chart);
        QCOMPARE(chart->path(), newer);
        QTRY_VERIFY_WITH_TIMEOUT(!chart->isLoading(), kvtest::kPatienceMs);

        const QString downloaded = write(dir, "LP Data/older-name.csv", kFile);
        emit window.form().lpDownloadFinished(downloaded, 1, 2);
        QVERIFY(!button->isHidden());
        button->click();
        QCOMPARE(chart->path(), downloaded);
        QTRY_VERIFY_WITH_TIMEOUT(!chart->isLoading(), kvtest::kPatienceMs);
        QCOMPARE(window.findChildren<LpChartWindow*>().size(), 1);
    }
};

QTEST_MAIN(TestLpChartWindow)
#include "tst_lp_chart_window.moc"

// The load-profile chart as a person sees it, for scripts/bench_lp_chart_x11.sh:
// the chart window at 1280x800 on the X server of DISPLAY (xcb), a file of
// `intervals` x 12 channels opened in it; every paint of the chart that has
// completed is a frame, its time (CLOCK_REALTIME, ns) written to
// `framesFile` at the end. Prints "ready X Y W H" (the plot area on the
// screen) once the first picture is shown, then runs until SIGTERM, at most
// `seconds`.
// Usage: bench_lp_chart_x11 intervals seconds framesFile
#include "bench_support.h"
#include "lp_chart_file.h"
#include "ui/charts/lp_chart_view.h"
#include "ui/charts/lp_chart_window.h"

#include <QApplication>
#include <QChart>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <vector>

namespace {

std::atomic_bool stopAsked{false};

double realtimeNs() {
    using namespace std::chrono;
    return double(duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count());
}

// A frame is taken when the chart's paint event has been handled: the
// picture is in the window's buffer, flushed to the server right after.
class FrameCounter final : public QApplication {
  public:
    using QApplication::QApplication;
    QObject* port = nullptr;
    std::vector<double> frames;
    bool notify(QObject* receiver, QEvent* event) override {
        const bool frame = receiver == port && port && event->type() == QEvent::Paint;
        const bool handled = QApplication::notify(receiver, event);
        if (frame) frames.push_back(realtimeNs());
        return handled;
    }
};

} // namespace

int main(int argc, char** argv) {
    FrameCounter app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_lp_chart_x11 intervals seconds framesFile\n");
        return 2;
    }
    const int intervals = std::atoi(argv[1]);
    const int seconds = std::atoi(argv[2]);
    QTemporaryDir dir;
    const QString path = dir.filePath("big.csv");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(kvbench::lpChartFile(intervals)) < 0) return 1;
    }
    kv::LpChartWindow w(dir.path());
    w.resize(1280, 800);
    w.move(0, 0);
    w.show();
    auto* view = w.findChild<kv::LpChartView*>(QStringLiteral("lpChartView"));
    app.port = view->viewport();
    for (int i = 0; i < 200 && app.frames.empty(); ++i)
        app.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);

    const double opened = realtimeNs();
    w.openFile(path);
    while (w.isLoading())
        app.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    const double loaded = realtimeNs();
    const auto drawnAfter = [&](double t) { return !app.frames.empty() && app.frames.back() > t; };
    for (int i = 0; i < 400 && !drawnAfter(loaded); ++i)
        app.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    if (!drawnAfter(loaded) || w.tables().empty() || w.tables()[0].rowCount() != intervals) {
        std::fprintf(stderr, "the file was not read whole or never shown\n");
        return 1;
    }
    const double firstPicture = app.frames.back();
    kvbench::report("lpchart_x11_loaded_ms", (loaded - opened) / 1e6);
    kvbench::report("lpchart_x11_first_picture_ms", (firstPicture - opened) / 1e6);

    const QRectF area = view->chart()->plotArea();
    const QPoint topLeft = view->viewport()->mapToGlobal(area.topLeft().toPoint());
    std::printf("ready %d %d %d %d\n", topLeft.x(), topLeft.y(), int(area.width()),
                int(area.height()));
    std::fflush(stdout);
    std::signal(SIGTERM, [](int) { stopAsked = true; });
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    QTimer stop;
    QObject::connect(&stop, &QTimer::timeout, &app, [&] {
        if (stopAsked) app.quit();
    });
    stop.start(100);
    app.exec();
    QFile out(QString::fromLocal8Bit(argv[3]));
    if (!out.open(QIODevice::WriteOnly)) return 1;
    for (double t : app.frames)
        out.write(QByteArray::number(qint64(t)) + '\n');
    return 0;
}

// The load-profile chart on a file of 65535 intervals x 12 channels, written
// by the download's own line functions: the time from opening the file to the
// first picture of the chart, and the frames a second of zooming and panning
// (each frame: the time axis changes, the lines are reduced to the pixel
// width again and the view paints). Usage: bench_lp_chart [intervals [picture.png]]
// (the picture: the first one, to look at)
#include "bench_support.h"
#include "lp_chart_file.h"
#include "ui/charts/lp_chart_view.h"
#include "ui/charts/lp_chart_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineSeries>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>

namespace {

// Paints the view now and waits until the paint has reached the screen's buffer.
void paint(kv::LpChartView* view) {
    view->viewport()->repaint();
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int intervals = argc > 1 ? std::atoi(argv[1]) : 65535;
    QTemporaryDir dir;
    const QString path = dir.filePath("big.csv");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(kvbench::lpChartFile(intervals)) < 0) return 1;
    }
    kv::LpChartWindow w(dir.path());
    w.resize(1280, 800);
    w.show();
    app.processEvents();
    auto* view = w.findChild<kv::LpChartView*>(QStringLiteral("lpChartView"));

    QElapsedTimer t;
    t.start();
    w.openFile(path);
    while (w.isLoading())
        app.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    const double loadedMs = double(t.nsecsElapsed()) / 1e6;
    paint(view);
    const double firstPictureMs = double(t.nsecsElapsed()) / 1e6;
    if (w.tables().empty() || w.tables()[0].rowCount() != intervals || !w.series(11)) {
        std::fprintf(stderr, "the file was not read whole\n");
        return 1;
    }
    if (argc > 2) w.savePicture(QString::fromLocal8Bit(argv[2]));
    qsizetype points = 0;
    for (int c = 0; c < 12; ++c)
        points += w.points(c).size();

    const QRectF area = view->chart()->plotArea();
    const auto frames = [&](const std::function<void(int)>& step, int n) {
        QElapsedTimer f;
        f.start();
        for (int i = 0; i < n; ++i) {
            step(i);
            paint(view);
        }
        return n / (double(f.nsecsElapsed()) / 1e9);
    };
    // Zoom in 20 steps from the whole file to about a week, then out again.
    const double zoomFps =
        frames([&](int i) { view->zoomAround(i < 20 ? 1.3 : 1 / 1.3, area.center().x()); }, 40);
    w.resetZoom();
    paint(view);
    // Panning over the whole file (the widest range is the most points).
    const double panFpsWhole = frames([&](int i) { view->pan(i % 2 ? -40 : 40); }, 40);
    view->zoomAround(8, area.center().x());
    const double panFpsZoomed = frames([&](int) { view->pan(25); }, 40);

    // Where a frame of the whole file goes: laying the lines out for the new
    // range (reduction and Qt Charts' outline of each line) and painting.
    w.resetZoom();
    QElapsedTimer f;
    f.start();
    for (int i = 0; i < 20; ++i)
        view->pan(i % 2 ? -40 : 40);
    const double layoutMs = double(f.nsecsElapsed()) / 1e6 / 20;
    f.start();
    for (int i = 0; i < 20; ++i)
        paint(view);
    const double paintMs = double(f.nsecsElapsed()) / 1e6 / 20;
    // The same picture with every channel off: the time axis and the background.
    for (int c = 0; c < 12; ++c)
        w.setChannelShown(c, false);
    paint(view);
    f.start();
    for (int i = 0; i < 20; ++i)
        paint(view);
    const double paintBareMs = double(f.nsecsElapsed()) / 1e6 / 20;
    for (int c = 0; c < 12; ++c)
        w.setChannelShown(c, true);
    kvbench::report("lpchart_intervals", intervals);
    kvbench::report("lpchart_file_mb", double(QFileInfo(path).size()) / 1e6);
    kvbench::report("lpchart_loaded_ms", loadedMs);
    kvbench::report("lpchart_first_picture_ms", firstPictureMs);
    kvbench::report("lpchart_points_drawn", double(points));
    kvbench::report("lpchart_zoom_fps", zoomFps);
    kvbench::report("lpchart_pan_whole_fps", panFpsWhole);
    kvbench::report("lpchart_pan_zoomed_fps", panFpsZoomed);
    kvbench::report("lpchart_frame_layout_ms", layoutMs);
    kvbench::report("lpchart_frame_paint_ms", paintMs);
    kvbench::report("lpchart_frame_paint_bare_ms", paintBareMs);
    return 0;
}

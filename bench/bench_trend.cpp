// A day of poll passes fed straight to the live trend while it records and
// its window shows the last hour: resident memory along the day, the cost of
// one pass (decode, history, row written and flushed), and of one redraw on
// the shortest and the longest span with the history full.
#include "bench_support.h"
#include "trend_passes.h"
#include "ui/main_form.h"
#include "ui/trend/live_trend.h"
#include "ui/trend/live_trend_window.h"
#include "ui/trend/trend_channel_model.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineSeries>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int day = argc > 1 ? std::atoi(argv[1]) : 24 * 3600 * 10 / 6; // passes of 0.6 s
    kvbench::RealStack stack; // never opened: the passes come from here
    kv::MainForm form({stack.port, stack.clock, stack.pump, stack.messages});
    const QDateTime start = QDateTime::currentDateTime();
    qint64 pass = 0;
    kv::LiveTrend trend(form, [&] { return start.addMSecs(600 * pass); });
    kv::LiveTrendWindow window(trend, stack.messages);
    // V-N a, b, c (ticked at first), I a, kW total, PF avg over the last hour.
    for (std::size_t c : {std::size_t(8), std::size_t(15), std::size_t(27)})
        window.channels().setChecked(c, true);
    window.findChild<QComboBox*>(QStringLiteral("trendSpan"))->setCurrentIndex(3);
    window.show();
    app.processEvents();

    // Values that swing from pass to pass, built once.
    // (decoded as the poll pass decodes them, once, before its listeners hear it).
    std::vector<kv::MeterValues> passes;
    for (int i = 0; i < 97; ++i)
        passes.push_back(kv::decodeReadings(kvtest::trendPass(230 + 5 * std::sin(i / 7.0))));
    QTemporaryDir dir;
    const QString path = dir.filePath("trend.csv");
    if (!window.record(path)) return 1;

    std::vector<double> batchUs;
    long rssHour = 0, rssFourHours = 0;
    const int batch = 1000;
    QElapsedTimer t;
    for (int done = 0; done < day;) {
        t.start();
        for (int i = 0; i < batch && done < day; ++i, ++done, ++pass)
            emit form.pollPassEnded(passes[std::size_t(done) % passes.size()]);
        batchUs.push_back(double(t.nsecsElapsed()) / 1e3 / batch);
        app.processEvents(); // the coalesced redraw, as the event loop would run it
        if (std::getenv("TREND_RSS_TRACE") && done % 12000 == 0)
            std::fprintf(stderr, "%d %ld\n", done, kvbench::statusKb("VmRSS"));
        if (done == 6000) rssHour = kvbench::statusKb("VmRSS");
        if (done == 24000) rssFourHours = kvbench::statusKb("VmRSS");
    }
    const long rssDay = kvbench::statusKb("VmRSS");
    const qint64 rows = trend.session().recorder.rows();
    trend.stopRecording();

    // One redraw with six series, painting included, on the shortest and the
    // longest span, the history full.
    auto* span = window.findChild<QComboBox*>(QStringLiteral("trendSpan"));
    const auto redraws = [&](int spanIndex, const char* name) {
        span->setCurrentIndex(spanIndex);
        std::vector<double> ms;
        for (int i = 0; i < 30; ++i) {
            emit form.pollPassEnded(passes[std::size_t(i) % passes.size()]);
            ++pass;
            t.start();
            window.redraw();
            window.repaint();
            app.processEvents();
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        const QByteArray key = QByteArray("trend_") + name;
        kvbench::report(key + "_redraw_median_ms", kvbench::median(ms));
        kvbench::report(key + "_redraw_max_ms", *std::max_element(ms.begin(), ms.end()));
        kvbench::report(key + "_redraw_interval_ms", window.redrawIntervalMs());
        kvbench::report(key + "_series_points", double(window.series(0)->count()));
    };
    redraws(0, "1min");
    redraws(3, "60min");
    kvbench::report("trend_passes", day);
    kvbench::report("trend_rows", double(rows));
    kvbench::report("trend_file_mb", double(QFileInfo(path).size()) / 1e6);
    kvbench::report("trend_history_samples", double(trend.session().history.size()));
    kvbench::report("trend_rss_hour_kb", double(rssHour));
    kvbench::report("trend_rss_four_hours_kb", double(rssFourHours));
    kvbench::report("trend_rss_day_kb", double(rssDay));
    kvbench::report("trend_pass_median_us", kvbench::median(batchUs));
    return rows == day ? 0 : 1;
}

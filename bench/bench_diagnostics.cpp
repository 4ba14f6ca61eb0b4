// The diagnostics' cost. Modes:
//   poll none|recorder|monitor|full SECONDS WIRELOG
//       the main window polling a simulated meter: with the link's observer
//       detached, with the recorder attached (as the program runs), with the
//       traffic monitor open and auto-scrolling, and the same with the ring
//       full before the monitor opens (as after two hours on line, every
//       new frame drops the oldest row); CPU share and pass period (from the
//       wire log); with the monitor, also the delay from a frame's record to
//       the monitor's next paint that shows it
//   update UPDATES
//       the monitor's own cost, without a line: the window open and
//       following, one request and its reply recorded before each of UPDATES
//       updates (as a pass brings them); CPU per update taken in and painted,
//       less that of the same rounds with the monitor closed
//   ring FRAMES
//       resident memory of the recorder's ring filled with the nine reads'
//       frames: at 200,000 frames (full) and after FRAMES more
#include "bench_support.h"
#include "diagnostics/link_recorder.h"
#include "main_form_internals.h"
#include "ui/diagnostics/diagnostics_hub.h"
#include "ui/diagnostics/traffic_model.h"
#include "ui/diagnostics/traffic_monitor_window.h"
#include "ui/diagnostics/traffic_view.h"
#include "ui/main_window.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <iterator>

namespace {

double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// A clock that moves on by 1 ms a reading.
class StepClock final : public kv::Clock {
  public:
    std::uint32_t nowMs() override { return ++ms_; }

  private:
    std::uint32_t ms_ = 0;
};

// Records the nine reads of a pass: request and reply (2N + 5 bytes) each;
// returns the frames recorded.
long recordPass(kv::LinkRecorder& recorder, kv::Clock& clock) {
    const int quantities[] = {100, 50, 20, 90, 22, 2, 30, 2, 2};
    kv::Crc crc;
    for (int q : quantities) {
        const QByteArray request =
            kv::buildReadRequest(15, 3, 4096, static_cast<std::uint16_t>(q), crc);
        recorder.requestSent(request, 1, clock.now());
        QByteArray reply(kv::readReplyLength(static_cast<std::uint16_t>(q)), '\x11');
        recorder.replyReceived(reply, kv::ReplyCheck::Ok, clock.now());
    }
    return 2 * static_cast<long>(std::size(quantities));
}

int ringBench(long extra) {
    StepClock clock;
    const long before = kvbench::statusKb("VmRSS");
    kv::LinkRecorder recorder(clock);
    long frames = 0;
    const auto pass = [&] { frames += recordPass(recorder, clock); };
    while (frames < kv::FrameRing::kDefaultCapacity)
        pass();
    const long full = kvbench::statusKb("VmRSS");
    while (frames < kv::FrameRing::kDefaultCapacity + extra)
        pass();
    const long after = kvbench::statusKb("VmRSS");
    kvbench::report("ring_frames_kept", recorder.ring().size());
    kvbench::report("ring_full_mb", double(full - before) / 1024);
    kvbench::report("ring_more_frames", double(frames - kv::FrameRing::kDefaultCapacity));
    kvbench::report("ring_growth_after_full_mb", double(after - full) / 1024);
    return 0;
}

// The monitor taking in one request and reply at a time, each pair painted
// before the next; the CPU per update, less that of the same rounds (a pair
// recorded, a wait as long as the monitor's) with the monitor closed.
int updateBench(kv::MainWindow& window, kv::Clock& clock, int updates) {
    auto* hub = window.findChild<kv::DiagnosticsHub*>();
    kv::LinkRecorder& recorder = hub->recorder();
    kv::Crc crc;
    const auto pair = [&](int i) {
        const auto q = static_cast<std::uint16_t>(2 + i % 100);
        recorder.requestSent(kv::buildReadRequest(15, 3, 4096, q, crc), 1, clock.now());
        recorder.replyReceived(QByteArray(kv::readReplyLength(q), '\x11'), kv::ReplyCheck::Ok,
                               clock.now());
    };
    const auto timed = [&](const std::function<void(int)>& round, int count) {
        const double cpu0 = kvbench::cpuSeconds();
        for (int i = 0; i < count; ++i)
            round(i);
        return 1000 * (kvbench::cpuSeconds() - cpu0) / count;
    };
    const auto closed = [&](int i) {
        pair(i);
        QEventLoop wait;
        QTimer::singleShot(kv::TrafficMonitorWindow::kUpdateMs, &wait, &QEventLoop::quit);
        wait.exec();
    };
    timed(closed, 50);
    const double without = timed(closed, updates);

    window.findChild<QAction*>(QStringLiteral("actionTrafficMonitor"))->trigger();
    auto* monitor = window.findChild<kv::TrafficMonitorWindow*>();
    kv::TrafficModel* model = monitor->model();
    QCoreApplication::processEvents();
    const auto open = [&](int i) {
        const int rows = model->rowCount();
        pair(i);
        while (model->rowCount() == rows)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
    };
    timed(open, 50); // glyphs and caches warm
    const double with = timed(open, updates);
    kvbench::report("diag_update_count", updates);
    kvbench::report("diag_update_closed_cpu_ms", without);
    kvbench::report("diag_update_open_cpu_ms", with);
    kvbench::report("diag_update_cpu_ms", with - without);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("ring")) return ringBench(args[2].toLong());
    const bool update = args.size() >= 3 && args[1] == QLatin1String("update");
    if (!update && (args.size() < 5 || args[1] != QLatin1String("poll"))) {
        std::fprintf(stderr, "usage: bench_diagnostics poll none|recorder|monitor|full SECONDS "
                             "WIRELOG\n"
                             "       bench_diagnostics update UPDATES\n"
                             "       bench_diagnostics ring FRAMES\n");
        return 2;
    }
    kvbench::RealStack stack;
    kv::MainWindow window({stack.port, stack.clock, stack.pump, stack.messages});
    if (update) {
        window.show();
        return updateBench(window, stack.clock, args[2].toInt());
    }
    const QString mode = args[2];
    const int ms = args[3].toInt() * 1000;
    kv::MainForm& form = window.form();
    if (mode == QLatin1String("none")) form.link().setObserver(nullptr);
    window.show();

    std::vector<double> delays;
    std::deque<std::pair<std::uint64_t, double>> waiting; // a frame's number, when recorded
    kv::TrafficModel* model = nullptr;
    struct PaintWatch : QObject {
        std::function<void()> onPaint;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) onPaint();
            return false;
        }
    } watch;
    const bool full = mode == QLatin1String("full");
    if (mode == QLatin1String("monitor") || full) {
        auto* hub = window.findChild<kv::DiagnosticsHub*>();
        kv::LinkRecorder& recorder = hub->recorder();
        while (full && recorder.ring().size() < recorder.ring().capacity())
            recordPass(recorder, stack.clock);
        window.findChild<QAction*>(QStringLiteral("actionTrafficMonitor"))->trigger();
        auto* monitor = window.findChild<kv::TrafficMonitorWindow*>();
        model = monitor->model();
        // A frame's number in the ring; the model's last row shows the newest
        // frame it holds.
        QObject::connect(hub, &kv::DiagnosticsHub::frameRecorded, hub,
                         [&] { waiting.emplace_back(recorder.ring().endSeq() - 1, nowMs()); });
        const auto lastShown = [&]() -> std::int64_t {
            const int rows = model->rowCount();
            if (rows == 0) return -1;
            return static_cast<std::int64_t>(
                model->data(model->index(rows - 1, 0), Qt::UserRole).toULongLong());
        };
        watch.onPaint = [&, lastShown] {
            const double t = nowMs();
            const std::int64_t shown = lastShown();
            while (!waiting.empty() && static_cast<std::int64_t>(waiting.front().first) <= shown) {
                delays.push_back(t - waiting.front().second);
                waiting.pop_front();
            }
        };
        monitor->view()->viewport()->installEventFilter(&watch);
    }
    app.processEvents();
    form.On_Line_Click();
    if (!form.isOnLine()) {
        std::fprintf(stderr, "could not go on line\n");
        return 1;
    }
    const double cpu0 = kvbench::cpuSeconds();
    const double wall0 = nowMs();
    kvbench::runFor(ms);
    const double cpu = kvbench::cpuSeconds() - cpu0;
    const double wall = nowMs() - wall0;

    const auto key = [&](const char* name) {
        return (QStringLiteral("diag_") + mode + u'_' + QLatin1String(name)).toLatin1();
    };
    kvbench::report(key("seconds"), wall / 1000);
    kvbench::report(key("cpu_percent"), 100 * cpu / (wall / 1000));
    const std::vector<kvtest::WireEntry> wire = kvtest::readWireEntries(args[4]);
    const std::vector<double> periods = kvbench::differences(kvbench::passStarts(wire));
    kvbench::report(key("passes"), double(periods.size()));
    kvbench::report(key("pass_median_ms"), kvbench::median(periods));
    if (model) {
        kvbench::report(key("frames_shown"), double(delays.size()));
        kvbench::report(key("show_median_ms"), kvbench::median(delays));
        kvbench::report(key("show_max_ms"),
                        delays.empty() ? 0 : *std::max_element(delays.begin(), delays.end()));
        kvbench::report(key("shown_late"), double(std::count_if(delays.begin(), delays.end(),
                                                                [](double d) { return d > 50; })));
    }
    kv::MainFormInternals::onLine(form) = false;
    stack.port.setPortOpen(false);
    return 0;
}

// The window polling a simulated meter over the program's own port, clock and
// event pump. Modes:
//   online SECONDS WIRELOG  CPU share and poll pass period (from the wire log)
//   hidden SECONDS          CPU share on line with the window not shown (no painting)
//   latency SECONDS         delay of posted events while passes run
//   silent SECONDS          CPU share while every request goes unanswered; the
//                           tool is put back on line each time it gives up
#include "bench_support.h"
#include "main_form_internals.h"
#include "ui/main_form.h"

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>

namespace {

double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: bench_poll online|hidden|latency|silent SECONDS [WIRELOG]\n");
        return 2;
    }
    const QString mode = args[1];
    const int ms = args[2].toInt() * 1000;
    kvbench::RealStack stack;
    kv::MainForm form({stack.port, stack.clock, stack.pump, stack.messages});
    if (mode != QLatin1String("hidden")) form.show();
    app.processEvents();
    form.On_Line_Click();
    if (!form.isOnLine()) {
        std::fprintf(stderr, "could not go on line\n");
        return 1;
    }

    std::vector<double> delays;
    QTimer poster;
    if (mode == QLatin1String("latency")) {
        // As a button press would: an event posted from a timer, handled by
        // the event loop of whatever wait is running.
        poster.setTimerType(Qt::PreciseTimer);
        QObject::connect(&poster, &QTimer::timeout, &form, [&] {
            if (!kv::MainFormInternals::passRunning(form)) return;
            const double posted = nowMs();
            QTimer::singleShot(0, &form, [&delays, posted] { delays.push_back(nowMs() - posted); });
        });
        poster.start(23);
    }
    int reconnects = 0;
    QTimer watcher;
    if (mode == QLatin1String("silent")) {
        QObject::connect(&watcher, &QTimer::timeout, &form, [&] {
            if (!form.isOnLine()) {
                ++reconnects;
                form.On_Line_Click();
            }
        });
        watcher.start(500);
    }

    const double cpu0 = kvbench::cpuSeconds();
    const double wall0 = nowMs();
    kvbench::runFor(ms);
    const double cpu = kvbench::cpuSeconds() - cpu0;
    const double wall = nowMs() - wall0;
    poster.stop();
    watcher.stop();

    const QString prefix = mode + u'_';
    const auto key = [&](const char* name) { return (prefix + QLatin1String(name)).toLatin1(); };
    kvbench::report(key("seconds"), wall / 1000);
    kvbench::report(key("cpu_percent"), 100 * cpu / (wall / 1000));
    if (mode == QLatin1String("online") && args.size() > 3) {
        const std::vector<kvtest::WireEntry> wire = kvtest::readWireEntries(args[3]);
        const std::vector<double> periods = kvbench::differences(kvbench::passStarts(wire));
        kvbench::report(key("passes"), double(periods.size()));
        kvbench::report(key("pass_median_ms"), kvbench::median(periods));
        kvbench::report(key("still_on_line"), form.isOnLine() ? 1 : 0);
        kvbench::report(key("look_schedule_ms_per_read"),
                        kvbench::lookScheduleMsPerRead(wire, 19200, 10.001));
    }
    if (mode == QLatin1String("latency")) {
        kvbench::report(key("events"), double(delays.size()));
        kvbench::report(key("median_ms"), kvbench::median(delays));
        kvbench::report(key("max_ms"),
                        delays.empty() ? 0 : *std::max_element(delays.begin(), delays.end()));
    }
    if (mode == QLatin1String("silent")) kvbench::report(key("give_ups"), reconnects);
    kv::MainFormInternals::onLine(form) = false;
    stack.port.setPortOpen(false);
    return 0;
}

// Start-up as the program does it (main.cpp): QApplication, the real port,
// clock and pump, the window, show. Prints the time from LAUNCH_NS (the
// launcher's CLOCK_REALTIME in ns, taken just before exec) to the window's
// first paint, and the resident memory once start-up has settled.
#include "bench_support.h"
#include "ui/main_form.h"

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

double realtimeNs() {
    using namespace std::chrono;
    return double(duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count());
}

class FirstPaint final : public QObject {
  public:
    double at = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && at == 0) at = realtimeNs();
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char** argv) {
    const char* launch = std::getenv("LAUNCH_NS");
    const double launched = launch ? std::atof(launch) : realtimeNs();
    QApplication app(argc, argv);
    kvbench::RealStack stack;
    kv::MainForm form({stack.port, stack.clock, stack.pump, stack.messages});
    FirstPaint paint;
    form.installEventFilter(&paint);
    const double beforeShow = realtimeNs();
    form.show();
    while (paint.at == 0)
        app.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    kvbench::report("startup_to_shown_ms", (paint.at - launched) / 1e6);
    kvbench::report("startup_show_to_paint_ms", (paint.at - beforeShow) / 1e6);
    kvbench::runFor(1000);
    kvbench::report("startup_rss_kb", double(kvbench::statusKb("VmRSS")));
    return 0;
}

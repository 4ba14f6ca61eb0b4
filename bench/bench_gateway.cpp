// The designed poll pass (the window's PollCycle through the tool's link and
// port) over any device name: a serial device, tcp://HOST:PORT or
// rtu+tcp://HOST:PORT. Passes run back to back.
//   bench_gateway DEVICE PASSES LABEL
// prints LABEL_passes, LABEL_pass_median_ms, LABEL_cpu_percent (of one core,
// over the passes), LABEL_reconnects.
#include "bench_support.h"
#include "ports/console_poll.h"
#include "ports/line_session.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: bench_gateway DEVICE PASSES LABEL\n");
        return 2;
    }
    kv::LineArgs line;
    line.device = args[1];
    kv::LineSession session(line);
    QString error;
    if (!session.open(error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    kv::ConsolePoller poller(session);
    poller.pass(); // the first pass also reads what later ones do not
    const int n = args[2].toInt();
    std::vector<double> passes;
    const double cpu0 = kvbench::cpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!poller.pass().complete) {
            std::fprintf(stderr, "pass %d incomplete\n", i);
            return 1;
        }
        passes.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double cpu = kvbench::cpuSeconds() - cpu0;
    const QByteArray label = args[3].toLatin1();
    kvbench::report(label + "_passes", n);
    kvbench::report(label + "_pass_median_ms", kvbench::median(passes));
    kvbench::report(label + "_cpu_percent", 100 * cpu / wall);
    const auto* qt = dynamic_cast<const kv::QtSerialPort*>(&session.port());
    kvbench::report(label + "_reconnects",
                    qt && qt->networkPort() ? qt->networkPort()->reconnects() : 0);
    return 0;
}

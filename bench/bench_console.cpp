// The console program as a script runs it: a process per command against a
// simulated meter, timed from outside with the simulator's wire log (both
// on the machine's monotonic clock).
//   bench_console read KV4870 DEVICE WIRELOG RUNS PREFIX
//     start-up (process start to the first request), the pass (first request
//     to the end of the last reply) with the floor of that span, and the
//     whole run, medians of RUNS
//   bench_console lp KV4870 DEVICE WIRELOG INTERVALS OUTFILE PREFIX
//     intervals 1..INTERVALS of group 1: the rate on the wire and the
//     program's resident memory after 1000 intervals and at the end
#include "bench_support.h"
#include "wire_frames.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

double monotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

constexpr int kBaud = 19200;

double endOf(const kvtest::WireEntry& e) {
    return e.ms + kvtest::frameMs(e.bytes.size(), kBaud);
}

// The wire entries between two times of the monotonic clock.
std::vector<kvtest::WireEntry> between(const QString& log, double from, double to) {
    std::vector<kvtest::WireEntry> out;
    for (const kvtest::WireEntry& e : kvtest::readWireEntries(log))
        if (e.kind != kvtest::WireEntry::Kind::Note && e.ms >= from && e.ms <= to) out.push_back(e);
    return out;
}

// The shortest the same span can be: every request and reply at the line's
// rate, the meter's 5 ms turnaround, and between reads the wait for the look
// that finds a reply (looks right after sending, then every 10.001 ms) and
// the 12 ms of silence before the next request.
double spanFloorMs(const std::vector<kvtest::WireEntry>& wire) {
    constexpr double kTurnaroundMs = 5, kSilenceMs = 12, kLookMs = 10.001;
    double floor = 0;
    int reads = 0;
    for (std::size_t i = 0; i + 1 < wire.size(); ++i) {
        if (!wire[i].fromTool() || !wire[i + 1].toTool()) continue;
        const double complete = kvtest::frameMs(wire[i].bytes.size(), kBaud) + kTurnaroundMs +
                                kvtest::frameMs(wire[i + 1].bytes.size(), kBaud);
        if (reads++ > 0) floor += kSilenceMs;
        floor += complete;
        // The last reply ends the span; the look that takes it comes after.
        if (i + 2 < wire.size()) floor += std::ceil(complete / kLookMs) * kLookMs - complete;
    }
    return floor;
}

int benchRead(const QStringList& a) {
    const QString program = a[2], device = a[3], log = a[4];
    const int runs = a[5].toInt();
    const QByteArray prefix = a[6].toLatin1();
    std::vector<double> startup, pass, wall, exitMs, floors;
    int failures = 0;
    for (int i = 0; i < runs; ++i) {
        QProcess p;
        const double t0 = monotonicMs();
        p.start(program, {"read", "--port", device, "--format", "json"});
        p.waitForFinished(30000);
        const double t1 = monotonicMs();
        if (p.exitCode() != 0) ++failures;
        QThread::msleep(50); // the simulator's log lines are written
        const auto wire = between(log, t0, t1);
        if (wire.empty() || !wire.front().fromTool()) continue;
        startup.push_back(wire.front().ms - t0);
        pass.push_back(endOf(wire.back()) - wire.front().ms);
        floors.push_back(spanFloorMs(wire));
        exitMs.push_back(t1 - endOf(wire.back()));
        wall.push_back(t1 - t0);
    }
    kvbench::report(prefix + "_runs", double(runs));
    kvbench::report(prefix + "_failures", failures);
    kvbench::report(prefix + "_startup_median_ms", kvbench::median(startup));
    kvbench::report(prefix + "_pass_median_ms", kvbench::median(pass));
    kvbench::report(prefix + "_span_floor_ms", kvbench::median(floors));
    kvbench::report(prefix + "_exit_median_ms", kvbench::median(exitMs));
    kvbench::report(prefix + "_wall_median_ms", kvbench::median(wall));
    return failures == 0 ? 0 : 1;
}

int benchLp(const QStringList& a) {
    const QString program = a[2], device = a[3], log = a[4];
    const int intervals = a[5].toInt();
    const QString out = a[6];
    const QByteArray prefix = a[7].toLatin1();
    QFile::remove(out);
    QProcess p;
    const double t0 = monotonicMs();
    p.start(program, {"lp", "--port", device, "--from", "1", "--to", QString::number(intervals),
                      "--out", out});
    if (!p.waitForStarted(5000)) return 1;
    const QString pid = QString::number(p.processId());
    struct Sample {
        qint64 fileBytes;
        long peakKb;
    };
    std::vector<Sample> samples;
    long peak = -1;
    while (!p.waitForFinished(20)) {
        // VmHWM of another process is brought up to date only now and then,
        // and may read below an earlier sample: the running largest counts.
        peak =
            std::max({peak, kvbench::statusKbOf(pid, "VmHWM"), kvbench::statusKbOf(pid, "VmRSS")});
        samples.push_back({QFileInfo(out).size(), peak});
    }
    const double t1 = monotonicMs();
    QThread::msleep(50);
    QFile f(out);
    const QByteArray file = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    const int records = int(file.count("\r\n")) - 2;
    const qsizetype header = file.indexOf("\r\n", file.indexOf("\r\n") + 2) + 2;
    const double lineBytes = records > 0 ? double(file.size() - header) / records : 1;
    long peakAt1000 = -1;
    for (const Sample& s : samples)
        if (peakAt1000 < 0 && s.fileBytes >= header + qint64(1000 * lineBytes))
            peakAt1000 = s.peakKb;

    // The download on the wire: the first pointer write to the end of the last reply.
    const auto wire = between(log, t0, t1);
    double first = -1, last = -1;
    for (const kvtest::WireEntry& e : wire) {
        if (first < 0 && e.fromTool() && e.bytes.startsWith(QByteArray::fromHex("0F10104D")))
            first = e.ms;
        if (e.toTool()) last = endOf(e);
    }
    const double seconds = (last - first) / 1000.0;
    kvbench::report(prefix + "_complete", p.exitCode() == 0 && records == intervals ? 1 : 0);
    kvbench::report(prefix + "_intervals_per_s", seconds > 0 ? intervals / seconds : 0);
    kvbench::report(prefix + "_batch_ms", 1000 * seconds / ((intervals + 3) / 4));
    kvbench::report(prefix + "_wall_s", (t1 - t0) / 1000.0);
    kvbench::report(prefix + "_peak_at_1000_kb", double(peakAt1000));
    kvbench::report(prefix + "_peak_end_kb", double(peak));
    if (peakAt1000 > 0) kvbench::report(prefix + "_peak_growth_kb", double(peak - peakAt1000));
    return p.exitCode();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() >= 7 && a[1] == "read") return benchRead(a);
    if (a.size() >= 8 && a[1] == "lp") return benchLp(a);
    std::fprintf(stderr,
                 "usage: bench_console read KV4870 DEVICE WIRELOG RUNS PREFIX\n"
                 "       bench_console lp KV4870 DEVICE WIRELOG INTERVALS OUTFILE PREFIX\n");
    return 2;
}

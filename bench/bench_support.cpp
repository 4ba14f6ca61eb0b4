/*
 * Measures this process and digests wire logs for the benchmark programs. CPU time and memory come
 * from the kernel, while poll timing is worked out afterwards from logged frames: passStarts picks
 * out the pass beginnings, differences turns them into periods and median condenses those. Nothing
 * is kept between calls, so a caller takes cpuSeconds before and after the work and subtracts.
 */
#include "bench_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

namespace kvbench {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long statusKb(const char* field) {
    return statusKbOf(QStringLiteral("self"), field);
}

long statusKbOf(const QString& pid, const char* field) {
    // Each call reads the file afresh, so the figure is current; -1 means the file could not be
    // opened or has no such field.
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    // The colon makes the match exact, so a name that merely begins with the field is passed over.
    // A line "VmRSS: 1234 kB" gives 1234.
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Sorts its own copy, leaving the caller's order alone. An even count averages the middle two: 1,
// 2, 4, 9 gives 3.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void report(const QByteArray& key, double value) {
    std::printf("%s %.3f\n", key.constData(), value);
    // Flushed per line, so a reader on a pipe gets each figure at once.
    std::fflush(stdout);
}

std::vector<double> passStarts(const std::vector<kvtest::WireEntry>& wire) {
    // A pass begins with its first read: 100 registers from 4096, function 3.
    const kvtest::ReadRequest first{15, 3, 0x1000, 100};
    std::vector<double> out;
    for (const kvtest::WireEntry& e : wire)
        if (e.fromTool() && kvtest::readRequestOf(e.bytes) == first) out.push_back(e.ms);
    return out;
}

double lookScheduleMsPerRead(const std::vector<kvtest::WireEntry>& wire, int baud,
                             double lookEveryMs) {
    double sum = 0;
    int reads = 0;
    for (std::size_t i = 0; i + 1 < wire.size(); ++i) {
        // Only a request directly followed by a reply counts; an unanswered request adds nothing
        // to the mean.
        if (!wire[i].fromTool() || !wire[i + 1].toTool()) continue;
        // From the request's write to the reply's last byte; the tool looks
        // right after writing and then every lookEveryMs.
        const double complete =
            wire[i + 1].ms + kvtest::frameMs(wire[i + 1].bytes.size(), baud) - wire[i].ms;
        // Rounds up to the next look: a reply complete after 23 ms with looks every 10 ms is seen
        // at 30 ms, which adds 7 ms.
        sum += std::ceil(complete / lookEveryMs) * lookEveryMs - complete;
        ++reads;
    }
    return reads ? sum / reads : 0;
}

std::vector<double> differences(const std::vector<double>& times) {
    std::vector<double> d;
    // Starts at 1, so n times give n - 1 gaps and an empty or single-entry list gives none.
    for (std::size_t i = 1; i < times.size(); ++i)
        d.push_back(times[i] - times[i - 1]);
    return d;
}

void runFor(int ms) {
    // A nested event loop, so timers, painting and posted events go on being handled during the
    // wait.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace kvbench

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
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void report(const QByteArray& key, double value) {
    std::printf("%s %.3f\n", key.constData(), value);
    std::fflush(stdout);
}

std::vector<double> passStarts(const QString& wireLog) {
    std::vector<double> out;
    QFile f(wireLog);
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> w = line.simplified().split(' ');
        if (w.size() >= 8 && w[1] == "rx" && w[2].toUpper() == "0F" && w[3] == "03" &&
            w[4] == "10" && w[5] == "00" && w[6] == "00" && w[7].toUpper() == "64")
            out.push_back(w[0].toDouble());
    }
    return out;
}

double lookScheduleMsPerRead(const QString& wireLog, double byteMs, double lookEveryMs) {
    QFile f(wireLog);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    struct Frame {
        double at;
        bool rx;
        qsizetype bytes;
    };
    std::vector<Frame> frames;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> w = line.simplified().split(' ');
        if (w.size() >= 3 && (w[1] == "rx" || w[1] == "tx"))
            frames.push_back({w[0].toDouble(), w[1] == "rx", w.size() - 2});
    }
    double sum = 0;
    int reads = 0;
    for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
        if (!frames[i].rx || frames[i + 1].rx) continue;
        // From the request's write to the reply's last byte; the tool looks
        // right after writing and then every lookEveryMs.
        const double complete =
            frames[i + 1].at + double(frames[i + 1].bytes) * byteMs - frames[i].at;
        sum += std::ceil(complete / lookEveryMs) * lookEveryMs - complete;
        ++reads;
    }
    return reads ? sum / reads : 0;
}

std::vector<double> differences(const std::vector<double>& times) {
    std::vector<double> d;
    for (std::size_t i = 1; i < times.size(); ++i)
        d.push_back(times[i] - times[i - 1]);
    return d;
}

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace kvbench

// The logger's memory over a simulated day: 4 lines x 8 meters, a pass of a
// line every 0.6 s (what a 19200-baud line carries), through the logger's own
// record building, sequence numbers, files sink, InfluxDB sink (its spool and
// HTTP batches to a local endpoint that takes every write) and Prometheus
// state, with a scrape rendered every 15 s. The passes' bytes are read once
// from kv4870-meter-sim at the start; the meter's timing cannot be sped up,
// what follows a pass can, so the day runs at the speed of the pipeline.
//   bench_logger_day SIM_LINK FOLDER [HOURS]
// Prints "key value" lines.
#include "bench_support.h"
#include "fake_influx.h"

#include "logger/file_sink.h"
#include "logger/influx_sink.h"
#include "logger/log_record.h"
#include "logger/metrics_text.h"
#include "logger/prometheus_sink.h"
#include "logger/seq_store.h"
#include "ports/console_poll.h"
#include "ports/line_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_logger_day SIM_LINK FOLDER [HOURS]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const double hours = argc > 3 ? std::atof(argv[3]) : 24.0;
    constexpr int kLines = 4;
    constexpr int kMeters = 8;
    constexpr qint64 kPassMs = 600; // one pass of a line, its meters in turn

    // One pass of each of the eight meters, read from the simulator.
    std::vector<kv::PassReadings> passes;
    {
        kv::LineArgs args;
        args.device = QString::fromLocal8Bit(argv[1]);
        kv::LineSession session(args);
        QString error;
        if (!session.open(error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        kv::ConsolePoller poller(session);
        for (int m = 0; m < kMeters; ++m) {
            session.address() = std::uint16_t(15 + m);
            passes.push_back(poller.pass());
            if (!passes.back().complete) {
                std::fprintf(stderr, "the meter at %d did not answer a whole pass\n", 15 + m);
                return 1;
            }
        }
    }

    QDir().mkpath(folder);
    // Takes every write with 204, as a database that keeps up would.
    kvlog::FakeInflux db(204, {});
    db.takeWrites();
    db.countOnly();
    if (!db.listen()) return 1;
    qint64 said = 0;
    const auto quiet = [&said](int level, const QString& text) {
        if (level <= 4 && said++ < 5) std::fprintf(stderr, "%s\n", qPrintable(text));
    };
    kv::logger::FilesEntry files;
    files.directory = QDir(folder).filePath(QStringLiteral("files"));
    kv::logger::FileSink fileSink(files);
    kv::logger::PrometheusEntry prom;
    prom.port = 0;
    kv::logger::PrometheusSink promSink(prom);
    QString error;
    if (!promSink.listen(error)) return 1;
    kv::logger::InfluxEntry influx;
    influx.url = QStringLiteral("http://127.0.0.1:%1").arg(db.port());
    influx.database = QStringLiteral("meters");
    kv::logger::InfluxSink influxSink(influx, QDir(folder).filePath(QStringLiteral("influxdb")),
                                      512LL * 1024 * 1024, quiet);
    if (!influxSink.open(error)) return 1;
    kv::logger::SeqStore seq(QDir(folder).filePath(QStringLiteral("seq.json")));
    promSink.setSpoolState([&] {
        const kv::logger::Spool& s = influxSink.spool();
        return QList<kv::logger::SpoolMetrics>{{QStringLiteral("influxdb"), s.backlogRecords(),
                                                s.backlogBytes(), s.droppedRecords(),
                                                s.maxBytes()}};
    });

    // Runs the events until the database took all but `left` points (10 s at most).
    const auto drain = [&](qint64 left) {
        QElapsedTimer spent;
        spent.start();
        while (influxSink.spool().backlogRecords() > left && spent.elapsed() < 10000) {
            QEventLoop wait;
            QTimer::singleShot(5, &wait, &QEventLoop::quit);
            wait.exec();
        }
    };
    const QDateTime start = QDateTime::currentDateTime();
    const qint64 dayMs = qint64(hours * 3600 * 1000);
    kv::logger::LinkCounters counters[kLines];
    qint64 records = 0;
    qint64 scrapeBytes = 0;
    long rssHour = 0, rssFour = 0;
    const double cpu0 = kvbench::cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    for (qint64 t = 0, turn = 0; t < dayMs; t += kPassMs, ++turn) {
        const QDateTime at = start.addMSecs(t);
        for (int l = 0; l < kLines; ++l) {
            const int m = int(turn % kMeters);
            const QString line = QStringLiteral("/dev/ttyUSB%1").arg(l);
            kv::logger::LogRecord r =
                kv::logger::buildLogRecord(passes[std::size_t(m)], at, 15 + m, line, {}, {});
            r.serial += QString::number(l); // four lines of distinct meters
            r.seq = seq.next(kv::logger::meterKey(r));
            seq.save(error);
            fileSink.publish(r);
            promSink.publish(r);
            influxSink.publish(r);
            kv::logger::LinkCounters& c = counters[l];
            c.requests += 9;
            c.attempts += 9;
            c.goodReplies += 9;
            c.responseBuckets[3] += 9;
            c.responseSum += 9 * 0.03;
            promSink.lineCounters(line, c);
            ++records;
        }
        if (turn % 25 == 0) { // a scrape every 15 s of the day
            scrapeBytes = kv::logger::metricsText(promSink.snapshot()).size();
        }
        // Between passes the database answers, as it does in real time
        // (0.6 s a turn); a minute's backlog at most before waiting for it.
        QCoreApplication::processEvents();
        if (turn % 100 == 0) drain(500);
        if (rssHour == 0 && t >= 3600 * 1000) rssHour = kvbench::statusKb("VmRSS");
        if (rssFour == 0 && t >= 4 * 3600 * 1000) rssFour = kvbench::statusKb("VmRSS");
    }
    drain(0); // the last batches out
    const long rssDay = kvbench::statusKb("VmRSS");
    const double cpu = kvbench::cpuSeconds() - cpu0;
    kvbench::report("logger_day_hours", hours);
    kvbench::report("logger_day_records", double(records));
    kvbench::report("logger_day_points_taken", double(db.pointsTaken()));
    kvbench::report("logger_day_backlog_left", double(influxSink.spool().backlogRecords()));
    kvbench::report("logger_day_rss_1h_kb", double(rssHour));
    kvbench::report("logger_day_rss_4h_kb", double(rssFour));
    kvbench::report("logger_day_rss_end_kb", double(rssDay));
    kvbench::report("logger_day_peak_kb", double(kvbench::statusKb("VmHWM")));
    kvbench::report("logger_day_growth_after_4h_kb", double(rssDay - rssFour));
    kvbench::report("logger_day_cpu_us_per_record",
                    cpu * 1e6 / double(std::max<qint64>(1, records)));
    kvbench::report("logger_day_wall_s", wall.elapsed() / 1000.0);
    kvbench::report("logger_day_scrape_bytes", double(scrapeBytes));
    fileSink.close();
    influxSink.close();
    return 0;
}

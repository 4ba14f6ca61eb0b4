/*
 * Runs the logger: it opens the configured sinks, starts one poller thread per line and passes
 * what the pollers report to the sinks. Records and availability cross from the line threads as
 * queued signals, so the sinks, the sequence store and the spool list are used on the logger's own
 * thread. onRecord numbers each record before it goes out. stop() takes things down in the
 * opposite order: first the lines, then what they have queued, then the sinks.
 */
#include "logger/logger.h"

#include "logger/file_sink.h"
#include "logger/influx_sink.h"
#include "logger/line_poller.h"
#include "logger/mqtt_sink.h"
#include "logger/prometheus_sink.h"

#include <QCoreApplication>
#include <QDir>

namespace kv::logger {

// seq_ takes its path from config_, so config_ must stay declared before it in the class.
Logger::Logger(LogConfig config, Log log)
    : config_(std::move(config)), log_(std::move(log)),
      seq_(QDir(config_.spool.path).filePath(QStringLiteral("seq.json"))) {
    // Queued signals copy their arguments between threads, and Qt needs these types registered for
    // that.
    qRegisterMetaType<kv::logger::LogRecord>();
    qRegisterMetaType<kv::logger::LinkCounters>();
}

Logger::~Logger() {
    stop();
}

bool Logger::start(QString& error) {
    if (!QDir().mkpath(config_.spool.path)) {
        error = QStringLiteral("spool.path: %1 cannot be made").arg(config_.spool.path);
        return false;
    }
    QString seqError;
    // A failed load is logged and the run goes on, unlike a sink that cannot open.
    if (!seq_.load(seqError)) log_(4, seqError);
    if (config_.prometheus) {
        auto p = std::make_unique<PrometheusSink>(*config_.prometheus, log_);
        if (!p->listen(error)) return false;
        log_(6, QStringLiteral("metrics on http://%1:%2/metrics")
                    .arg(config_.prometheus->host)
                    .arg(p->port()));
        // sinks_ owns the object; this plain pointer only reaches the calls that the Sink
        // interface is not used for.
        prometheus_ = p.get();
        sinks_.push_back(std::move(p));
    }
    if (config_.files) sinks_.push_back(std::make_unique<FileSink>(*config_.files));
    // The spool's bound is shared by the sinks that send to a server.
    const int spooled = int(config_.mqtt.has_value()) + int(config_.influxdb.has_value());
    // With 512 MiB and both servers configured, each spool gets 268435456 bytes. The max() avoids
    // a division by zero when neither is.
    const std::int64_t share = config_.spool.maxBytes / std::max(1, spooled);
    const QDir spoolDir(config_.spool.path);
    if (config_.mqtt) {
        auto m = std::make_unique<MqttSink>(*config_.mqtt,
                                            spoolDir.filePath(QStringLiteral("mqtt")), share, log_);
        if (!m->open(error)) return false;
        spools_.push_back({QStringLiteral("mqtt"), &m->spool()});
        sinks_.push_back(std::move(m));
    }
    if (config_.influxdb) {
        auto i = std::make_unique<InfluxSink>(
            *config_.influxdb, spoolDir.filePath(QStringLiteral("influxdb")), share, log_);
        if (!i->open(error)) return false;
        spools_.push_back({QStringLiteral("influxdb"), &i->spool()});
        sinks_.push_back(std::move(i));
    }
    if (prometheus_)
        prometheus_->setSpoolState([this] {
            QList<SpoolMetrics> out;
            for (const auto& [name, spool] : spools_)
                out.append({name, spool->backlogRecords(), spool->backlogBytes(),
                            spool->droppedRecords(), spool->maxBytes()});
            return out;
        });

    for (const LineEntry& line : config_.lines) {
        auto thread = std::make_unique<QThread>();
        // Has no parent, since Qt does not move an object with a parent to another thread.
        auto* poller = new LinePoller(line);
        poller->moveToThread(thread.get());
        connect(thread.get(), &QThread::finished, poller, &QObject::deleteLater);
        connect(poller, &LinePoller::record, this, &Logger::onRecord);
        connect(poller, &LinePoller::availability, this, &Logger::onAvailability);
        connect(poller, &LinePoller::message, this,
                [this](int level, const QString& text) { log_(level, text); });
        connect(poller, &LinePoller::counters, this,
                [this](const QString& l, const LinkCounters& c) {
                    if (prometheus_) prometheus_->lineCounters(l, c);
                });
        // Direct: quit() is thread-safe, and stop() waits here for the thread.
        connect(poller, &LinePoller::stopped, thread.get(), &QThread::quit, Qt::DirectConnection);
        thread->start();
        // Queued, so that start() runs on the line's thread and not on this one.
        QMetaObject::invokeMethod(poller, &LinePoller::start, Qt::QueuedConnection);
        pollers_.push_back(poller);
        threads_.push_back(std::move(thread));
    }
    // The failing returns above all come before the first thread starts, so stop() has no thread
    // to wait for after them.
    running_ = true;
    return true;
}

void Logger::stop() {
    if (!running_) return;
    running_ = false;
    // All lines are asked before any is waited for, so they end side by side and the wait is about
    // that of the slowest.
    for (LinePoller* p : pollers_)
        QMetaObject::invokeMethod(p, &LinePoller::stop, Qt::QueuedConnection);
    // A line ends after its running pass: at most the link's five attempts of
    // one read. Its last records and availability queue up here meanwhile.
    for (auto& t : threads_)
        t->wait();
    // Delivers the queued records and availability while the sinks are still open; after close()
    // they would come too late.
    QCoreApplication::sendPostedEvents(this);
    pollers_.clear();
    threads_.clear();
    for (auto& s : sinks_)
        s->close();
    QString error;
    if (!seq_.save(error)) log_(3, error);
    // These point into the sinks, so they go first.
    spools_.clear();
    sinks_.clear();
    prometheus_ = nullptr;
}

void Logger::onRecord(const LogRecord& incoming) {
    // A copy, because the signal's record is const and the number has to be set.
    LogRecord r = incoming;
    r.seq = seq_.next(meterKey(r));
    // The number is kept before the record goes out: a process killed
    // meanwhile leaves a gap, never two records with one number.
    QString error;
    // A failed save is logged, and the record still goes to the sinks.
    if (!seq_.save(error)) log_(3, error);
    for (auto& s : sinks_)
        s->publish(r);
}

void Logger::onAvailability(const QString& line, int address, const QString& serial, bool online) {
    for (auto& s : sinks_)
        s->availability(line, address, serial, online);
}

} // namespace kv::logger

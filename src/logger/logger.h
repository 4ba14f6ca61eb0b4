#pragma once

#include "logger/link_counters.h"
#include "logger/log_config.h"
#include "logger/seq_store.h"
#include "logger/sink.h"
#include "logger/spool.h"

#include <QHash>
#include <QObject>
#include <QThread>
#include <functional>
#include <memory>
#include <vector>

namespace kv::logger {

class LinePoller;
class PrometheusSink;

// One logger run: a poller thread per line, the sinks on this thread.
class Logger final : public QObject {
    Q_OBJECT
  public:
    using Log = std::function<void(int level, const QString& text)>;
    Logger(LogConfig config, Log log);
    ~Logger() override;

    // Opens the sinks (a listening port that is taken fails here) and starts
    // the lines. False with `error` when the run cannot begin.
    bool start(QString& error);
    // Stops every line after its running pass, then closes the sinks
    // (flushed, "offline" published). Returns when all is done.
    void stop();

    const LogConfig& config() const { return config_; }

  private:
    void onRecord(const LogRecord& record);
    void onAvailability(const QString& line, int address, const QString& serial, bool online);

    LogConfig config_;
    Log log_;
    SeqStore seq_;
    std::vector<std::unique_ptr<Sink>> sinks_;
    PrometheusSink* prometheus_ = nullptr;                 // one of sinks_, for the link counters
    std::vector<std::pair<QString, const Spool*>> spools_; // of sinks_, for the metrics
    std::vector<std::unique_ptr<QThread>> threads_;
    std::vector<LinePoller*> pollers_; // each deleted on its thread's end
    bool running_ = false;
};

} // namespace kv::logger

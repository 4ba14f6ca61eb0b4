#pragma once

#include "logger/link_counters.h"
#include "logger/log_config.h"
#include "logger/log_record.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

namespace kv {
class LineSession;
class ConsolePoller;
} // namespace kv

namespace kv::logger {

// The one master of one line: its meters polled in turn through the line
// session and windowless pass the console uses too, each at most once a
// period. It lives on a thread of its own: the link's waits run the calling
// thread's events, so two lines on one thread would nest each other's
// transactions.
class LinePoller final : public QObject {
    Q_OBJECT
  public:
    // A lost adapter is reopened after 1 s, 2 s, 4 s, ... up to this.
    static constexpr int kMaxBackOffMs = 30000;
    // A silent meter holds its line for the link's five attempts of one read
    // (10 s); it is tried again after 30 s, then 60 s, ... up to 5 minutes, so
    // that the other meters of its line keep most of the line's time.
    static constexpr int kFirstOfflineRetryMs = 30000;
    static constexpr int kMaxOfflineRetryMs = 300000;

    explicit LinePoller(LineEntry line);
    ~LinePoller() override;

    // Both run on the poller's thread (queued).
    Q_INVOKABLE void start();
    // Ends after the running pass; then `stopped` follows.
    Q_INVOKABLE void stop();

  signals:
    void record(const kv::logger::LogRecord& record);
    // A meter went on or off line (serial may be empty before its first pass).
    void availability(const QString& line, int address, const QString& serial, bool online);
    void message(int level, const QString& text); // syslog levels: 3 error, 4 warning, 6 info
    void counters(const QString& line, const kv::logger::LinkCounters& counters);
    void stopped();

  private:
    struct Meter {
        MeterEntry entry;
        qint64 dueMs = 0;
        int failures = 0;
        bool online = false;
        QString serial;
    };
    void runNext();
    bool reopen();
    void passOf(Meter& meter);
    void lose(const QString& why);
    void scheduleNext();
    void finish();

    LineEntry line_;
    std::vector<Meter> meters_;
    std::size_t turn_ = 0;
    std::unique_ptr<LineSession> session_;
    std::unique_ptr<ConsolePoller> poller_;
    CountingObserver observer_;
    QElapsedTimer clock_;
    QTimer* next_; // a child, so that it moves to the poller's thread
    bool open_ = false;
    bool lost_ = false;
    bool stopping_ = false;
    bool passRunning_ = false;
    int reopenFailures_ = 0;
    qint64 reopenDueMs_ = 0;
};

} // namespace kv::logger

#pragma once

#include "logger/log_config.h"
#include "logger/metrics_text.h"
#include "logger/sink.h"

#include <QElapsedTimer>
#include <QHttpServer>
#include <QMap>
#include <QTimer>
#include <functional>
#include <memory>

namespace kv::logger {

// /metrics over Qt HttpServer: each scrape renders the latest state. A
// scraper that reads nothing of its answers for kStalledMs, or leaves more
// than kMostUnreadBytes of them unread, is cut off and said: one that never
// reads cannot hold the logger's memory.
class PrometheusSink final : public Sink {
  public:
    using SpoolState = std::function<QList<SpoolMetrics>()>;
    using Log = std::function<void(int level, const QString& text)>;
    static constexpr int kStalledMs = 30000;
    static constexpr qint64 kMostUnreadBytes = 16 * 1024 * 1024;
    explicit PrometheusSink(PrometheusEntry entry, Log log = {});
    ~PrometheusSink() override;

    // Binds the listening address; false with `error` when it is taken.
    bool listen(QString& error);
    quint16 port() const { return port_; }
    void setSpoolState(SpoolState spools) { spools_ = std::move(spools); }

    QString name() const override { return QStringLiteral("prometheus"); }
    void publish(const LogRecord& record) override;
    void availability(const QString& line, int address, const QString& serial,
                      bool online) override;
    void lineCounters(const QString& line, const LinkCounters& counters);

    MetricsSnapshot snapshot() const;

  private:
    void watchClients();

    PrometheusEntry entry_;
    Log log_;
    std::unique_ptr<QHttpServer> server_;
    QTimer watch_;
    QElapsedTimer clock_;
    quint16 port_ = 0;
    QMap<QString, MeterMetrics> meters_; // by "line#address"
    QMap<QString, LinkCounters> lines_;
    SpoolState spools_;
};

} // namespace kv::logger

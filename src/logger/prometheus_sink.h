#pragma once

#include "logger/log_config.h"
#include "logger/metrics_text.h"
#include "logger/sink.h"

#include <QHttpServer>
#include <QMap>
#include <functional>
#include <memory>

namespace kv::logger {

// /metrics over Qt HttpServer: each scrape renders the latest state.
class PrometheusSink final : public Sink {
  public:
    using SpoolState = std::function<QList<SpoolMetrics>()>;
    explicit PrometheusSink(PrometheusEntry entry);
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
    PrometheusEntry entry_;
    std::unique_ptr<QHttpServer> server_;
    quint16 port_ = 0;
    QMap<QString, MeterMetrics> meters_; // by "line#address"
    QMap<QString, LinkCounters> lines_;
    SpoolState spools_;
};

} // namespace kv::logger

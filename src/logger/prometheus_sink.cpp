#include "logger/prometheus_sink.h"

#include <QHostAddress>
#include <QHttpServerResponse>

namespace kv::logger {

namespace {
QString keyOf(const QString& line, int address) {
    return QStringLiteral("%1#%2").arg(line).arg(address);
}
} // namespace

PrometheusSink::PrometheusSink(PrometheusEntry entry) : entry_(std::move(entry)) {}

PrometheusSink::~PrometheusSink() = default;

bool PrometheusSink::listen(QString& error) {
    server_ = std::make_unique<QHttpServer>();
    server_->route(QStringLiteral("/metrics"), [this] {
        return QHttpServerResponse(QByteArrayLiteral("text/plain; version=0.0.4; charset=utf-8"),
                                   metricsText(snapshot()));
    });
    const QHostAddress host(entry_.host == QStringLiteral("localhost") ? QStringLiteral("127.0.0.1")
                                                                       : entry_.host);
    if (host.isNull()) {
        error = QStringLiteral("prometheus.listen: %1 is not an IP address").arg(entry_.host);
        return false;
    }
    port_ = server_->listen(host, quint16(entry_.port));
    if (port_ == 0) {
        error = QStringLiteral("prometheus.listen: %1:%2 cannot be bound (taken?)")
                    .arg(entry_.host)
                    .arg(entry_.port);
        return false;
    }
    return true;
}

void PrometheusSink::publish(const LogRecord& r) {
    MeterMetrics& m = meters_[keyOf(r.line, r.address)];
    m.line = r.line;
    m.address = r.address;
    if (!r.serial.isEmpty()) m.serial = r.serial;
    m.up = true;
    m.last = r;
}

void PrometheusSink::availability(const QString& line, int address, const QString& serial,
                                  bool online) {
    MeterMetrics& m = meters_[keyOf(line, address)];
    m.line = line;
    m.address = address;
    if (!serial.isEmpty()) m.serial = serial;
    m.up = online;
}

void PrometheusSink::lineCounters(const QString& line, const LinkCounters& counters) {
    lines_[line] = counters;
}

MetricsSnapshot PrometheusSink::snapshot() const {
    MetricsSnapshot s;
    s.meters = meters_.values();
    for (auto it = lines_.begin(); it != lines_.end(); ++it)
        s.lines.append({it.key(), it.value()});
    if (spools_) s.spools = spools_();
    return s;
}

} // namespace kv::logger

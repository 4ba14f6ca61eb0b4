/*
 * Holds the latest record, up state and link counters in maps and serves them over HTTP. publish,
 * availability and lineCounters only update the maps; a request to /metrics takes a snapshot of
 * them and has metricsText render it. listen starts the server and the one-second timer behind
 * watchClients.
 */
#include "logger/prometheus_sink.h"

#include <QHostAddress>
#include <QHttpServerResponse>
#include <QTcpServer>
#include <QTcpSocket>

namespace kv::logger {

namespace {
// Line and address together, because the same address may occur on two lines and the serial may
// still be empty.
QString keyOf(const QString& line, int address) {
    return QStringLiteral("%1#%2").arg(line).arg(address);
}
} // namespace

PrometheusSink::PrometheusSink(PrometheusEntry entry, Log log)
    : entry_(std::move(entry)), log_(std::move(log)) {
    // The lambda holds a bare this; the timer is a member, so it cannot outlive the sink.
    QObject::connect(&watch_, &QTimer::timeout, [this] { watchClients(); });
}

PrometheusSink::~PrometheusSink() = default;

bool PrometheusSink::listen(QString& error) {
    server_ = std::make_unique<QHttpServer>();
    server_->route(QStringLiteral("/metrics"), [this] {
        return QHttpServerResponse(QByteArrayLiteral("text/plain; version=0.0.4; charset=utf-8"),
                                   metricsText(snapshot()));
    });
    // QHostAddress reads only numeric addresses and looks up no names, so localhost is translated
    // here and any other name ends as null.
    const QHostAddress host(entry_.host == QStringLiteral("localhost") ? QStringLiteral("127.0.0.1")
                                                                       : entry_.host);
    if (host.isNull()) {
        error = QStringLiteral("prometheus.listen: %1 is not an IP address").arg(entry_.host);
        return false;
    }
    // Returns the port bound, or 0 on failure. With port 0 configured the system picks one, which
    // port() then tells.
    port_ = server_->listen(host, quint16(entry_.port));
    if (port_ == 0) {
        error = QStringLiteral("prometheus.listen: %1:%2 cannot be bound (taken?)")
                    .arg(entry_.host)
                    .arg(entry_.port);
        return false;
    }
    clock_.start();
    watch_.start(1000);
    return true;
}

// Notes are kept as properties on each socket, so they vanish with it.
void PrometheusSink::watchClients() {
    static constexpr char kUnread[] = "kvUnread";   // bytes left unread at the last look
    static constexpr char kSince[] = "kvStalledAt"; // when the client last read any
    const qint64 now = clock_.elapsed();
    // The server's connections are its listening socket's children.
    for (QTcpServer* listening : server_->servers())
        for (QTcpSocket* s : listening->findChildren<QTcpSocket*>()) {
            const qint64 unread = s->bytesToWrite();
            if (s->state() != QAbstractSocket::ConnectedState || unread == 0) {
                // With nothing waiting there is no stall, and the next answer starts a new count.
                s->setProperty(kSince, QVariant());
                continue;
            }
            // Fewer unread bytes than at the last look means the client has read, so its time
            // starts again; an unchanged or grown amount lets it run on.
            if (!s->property(kSince).isValid() || unread < s->property(kUnread).toLongLong())
                s->setProperty(kSince, now);
            s->setProperty(kUnread, unread);
            const qint64 stalled = now - s->property(kSince).toLongLong();
            if (stalled < kStalledMs && unread <= kMostUnreadBytes) continue;
            if (log_)
                log_(4, QStringLiteral("prometheus: the scraper at %1:%2 left %3 kB of answers "
                                       "unread for %4 s; its connection is closed")
                            .arg(s->peerAddress().toString())
                            .arg(s->peerPort())
                            .arg(unread / 1024)
                            .arg(stalled / 1000));
            // abort throws the waiting bytes away, where a normal close would first try to send
            // them.
            s->abort();
        }
}

void PrometheusSink::publish(const LogRecord& r) {
    MeterMetrics& m = meters_[keyOf(r.line, r.address)];
    m.line = r.line;
    m.address = r.address;
    // An empty serial does not wipe out one learned earlier.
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
    // The last record stays, so a meter that went offline keeps showing its old values with up at
    // 0.
    m.up = online;
}

void PrometheusSink::lineCounters(const QString& line, const LinkCounters& counters) {
    // Replaces the earlier counters and adds nothing, so the caller must pass running totals.
    lines_[line] = counters;
}

MetricsSnapshot PrometheusSink::snapshot() const {
    MetricsSnapshot s;
    s.meters = meters_.values();
    for (auto it = lines_.begin(); it != lines_.end(); ++it)
        s.lines.append({it.key(), it.value()});
    // Calling an empty std::function would throw, so without a callback the spools are left out.
    if (spools_) s.spools = spools_();
    return s;
}

} // namespace kv::logger

#include "logger/influx_sink.h"

#include "logger/line_protocol.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkReply>
#include <QUrlQuery>
#include <limits>

namespace kv::logger {

namespace {
constexpr int kMostRetryMs = 30000;
constexpr int kTransferTimeoutMs = 10000;
constexpr qint64 kFlushMs = 5000;
} // namespace

QNetworkRequest influxWriteRequest(const InfluxEntry& e) {
    QUrl url(e.url);
    QUrlQuery query;
    QString path = url.path();
    if (path.endsWith(u'/')) path.chop(1);
    if (e.v2()) {
        url.setPath(path + QStringLiteral("/api/v2/write"));
        query.addQueryItem(QStringLiteral("org"), e.org);
        query.addQueryItem(QStringLiteral("bucket"), e.bucket);
    } else {
        url.setPath(path + QStringLiteral("/write"));
        query.addQueryItem(QStringLiteral("db"), e.database);
    }
    query.addQueryItem(QStringLiteral("precision"), QStringLiteral("ns"));
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("text/plain; charset=utf-8"));
    if (e.v2()) request.setRawHeader("Authorization", "Token " + e.token.toUtf8());
    request.setTransferTimeout(kTransferTimeoutMs);
    return request;
}

InfluxSink::InfluxSink(InfluxEntry entry, QString spoolFolder, std::int64_t spoolBytes, Log log)
    : entry_(std::move(entry)), log_(std::move(log)), spool_(std::move(spoolFolder), spoolBytes) {
    sinceStart_.start();
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &InfluxSink::pump);
}

bool InfluxSink::open(QString& error) {
    if (!spool_.open(error)) return false;
    if (spool_.backlogRecords() > 0)
        log_(6, QStringLiteral("influxdb: %1 records of an earlier run wait in the spool")
                    .arg(spool_.backlogRecords()));
    pump();
    return true;
}

void InfluxSink::publish(const LogRecord& r) {
    QString error;
    QByteArray point = lineProtocol(r);
    point.chop(1); // the batch joins points with line ends
    if (!spool_.append({point}, error)) log_(3, QStringLiteral("influxdb spool: ") + error);
    const QString drops = drops_.news(name(), spool_, sinceStart_.elapsed());
    if (!drops.isEmpty()) log_(4, drops);
    pump();
}

void InfluxSink::pump() {
    if (inFlight_ || retry_.isActive()) return;
    const QList<QByteArray> points = spool_.peek(entry_.batch);
    if (points.isEmpty()) return;
    inFlight_ = true;
    QNetworkReply* reply = network_.post(influxWriteRequest(entry_), points.join('\n') + '\n');
    const int count = int(points.size());
    const std::int64_t end = spool_.position() + count;
    spool_.sending(end);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, count, end] { onFinished(reply, count, end); });
}

void InfluxSink::onFinished(QNetworkReply* reply, int count, std::int64_t end) {
    reply->deleteLater();
    inFlight_ = false;
    emit batchDone();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 200 && status < 300) {
        if (failures_ > 0)
            log_(6, QStringLiteral("influxdb: %1 takes writes again").arg(entry_.url));
        failures_ = 0;
        spool_.acknowledgeUpTo(end);
        pump();
        return;
    }
    const QString body = QString::fromUtf8(reply->readAll().left(300)).trimmed();
    // A request the server refuses for its content would be refused forever:
    // it is dropped and said; auth, a missing database, server errors and
    // network errors are tried again.
    if (status == 400 || status == 413 || status == 422) {
        log_(3, QStringLiteral("influxdb: %1 points refused (HTTP %2: %3); dropped")
                    .arg(count)
                    .arg(status)
                    .arg(body));
        spool_.acknowledgeUpTo(end);
        pump();
        return;
    }
    retryLater(status ? QStringLiteral("HTTP %1 %2").arg(status).arg(body) : reply->errorString());
}

void InfluxSink::retryLater(const QString& why) {
    spool_.sendFailed();
    ++failures_;
    int wait = 1000;
    for (int i = 1; i < failures_ && wait < kMostRetryMs; ++i)
        wait *= 2;
    wait = std::min(wait, kMostRetryMs);
    if (failures_ == 1 || failures_ % 10 == 0)
        log_(4,
             QStringLiteral("influxdb: %1: %2; %3 records wait in the spool, trying again in %4 s")
                 .arg(entry_.url, why)
                 .arg(spool_.backlogRecords())
                 .arg(wait / 1000.0));
    retry_.start(wait);
}

void InfluxSink::close() {
    retry_.stop();
    // The last records go out before the process ends, if the server takes
    // them within a few seconds; what is left stays in the spool for the next run.
    QElapsedTimer spent;
    spent.start();
    for (int round = 0; round < 100 && spool_.backlogRecords() > 0 && spent.elapsed() < kFlushMs;
         ++round) {
        if (!inFlight_) {
            pump();
        }
        if (!inFlight_) break; // nothing could be sent
        QEventLoop wait;
        QTimer::singleShot(int(std::max<qint64>(1, kFlushMs - spent.elapsed())), &wait,
                           &QEventLoop::quit);
        connect(this, &InfluxSink::batchDone, &wait, &QEventLoop::quit);
        wait.exec();
        if (retry_.isActive()) break; // the server refused: the spool keeps them
    }
    retry_.stop();
    // A batch whose answer has not come is not known delivered; then what
    // the bound dropped since the last word, said before the end.
    if (inFlight_) spool_.sendFailed();
    const QString drops = drops_.news(name(), spool_, std::numeric_limits<std::int64_t>::max());
    if (!drops.isEmpty()) log_(4, drops);
}

} // namespace kv::logger

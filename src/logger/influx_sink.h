#pragma once

#include "logger/log_config.h"
#include "logger/sink.h"
#include "logger/spool.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <functional>

namespace kv::logger {

// The write request of a batch: v1 /write?db=...&precision=ns, or v2
// /api/v2/write?org=...&bucket=...&precision=ns with "Authorization: Token".
QNetworkRequest influxWriteRequest(const InfluxEntry& entry);

// InfluxDB over HTTP with Qt Network: line protocol through the spool, in
// batches, in order. A point sent twice (after a restart) overwrites itself:
// same series, same time.
class InfluxSink final : public QObject, public Sink {
    Q_OBJECT
  public:
    using Log = std::function<void(int level, const QString& text)>;
    InfluxSink(InfluxEntry entry, QString spoolFolder, std::int64_t spoolBytes, Log log);

    bool open(QString& error);
    QString name() const override { return QStringLiteral("influxdb"); }
    void publish(const LogRecord& record) override;
    void close() override;
    const Spool& spool() const { return spool_; }

  signals:
    void batchDone();

  private:
    void pump();
    void onFinished(QNetworkReply* reply, int count, std::int64_t end);
    void retryLater(const QString& why);

    InfluxEntry entry_;
    Log log_;
    Spool spool_;
    QNetworkAccessManager network_;
    QTimer retry_;
    QElapsedTimer sinceStart_;
    DropReport drops_;
    bool inFlight_ = false;
    int failures_ = 0;
};

} // namespace kv::logger

#pragma once

#include "logger/log_config.h"
#include "logger/sink.h"
#include "logger/spool.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <functional>
#include <memory>

namespace mqtt {
class async_client;
}

namespace kv::logger {

// MQTT with Eclipse Paho C++: one state message a record on
// <prefix>/<serial>/state (QoS 1) through the spool, in order; retained
// availability on <prefix>/<serial>/availability and
// <prefix>/logger/availability with "offline" as the last will; optional
// Home Assistant discovery (retained, one sensor a quantity). Paho's
// callbacks come on its own thread and are handed to this one.
class MqttSink final : public QObject, public Sink {
    Q_OBJECT
  public:
    using Log = std::function<void(int level, const QString& text)>;
    MqttSink(MqttEntry entry, QString spoolFolder, std::int64_t spoolBytes, Log log);
    ~MqttSink() override;

    bool open(QString& error);
    QString name() const override { return QStringLiteral("mqtt"); }
    void publish(const LogRecord& record) override;
    void availability(const QString& line, int address, const QString& serial,
                      bool online) override;
    void close() override;
    const Spool& spool() const { return spool_; }

  private:
    class Listener;
    void connectNow();
    void onConnected();
    void onLost(const QString& why);
    void onDelivered(quint64 batch, bool ok, const QString& why);
    void pump();
    // Forgets the batch in flight; the spool counts what the bound dropped of it.
    void abandonBatch();
    void publishRetained(const QString& topic, const QByteArray& payload);
    void discover(const LogRecord& record);

    MqttEntry entry_;
    Log log_;
    Spool spool_;
    std::unique_ptr<mqtt::async_client> client_;
    std::unique_ptr<Listener> listener_;
    QTimer reconnect_;
    QElapsedTimer sinceStart_;
    DropReport drops_;
    int reconnectFailures_ = 0;
    bool connected_ = false;
    bool connecting_ = false;
    quint64 batch_ = 0; // the batch in flight, 0: none
    quint64 lastBatch_ = 0;
    int batchSize_ = 0;
    std::int64_t batchEnd_ = 0; // the spool's position() after the batch
    int batchDone_ = 0;
    bool batchFailed_ = false;
    QHash<QString, bool> online_; // by serial
    QSet<QString> discovered_;
    QString loggerTopic_;
};

} // namespace kv::logger

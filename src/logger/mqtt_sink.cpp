/*
 * Puts each record's state message into a spool and sends the spool to an MQTT broker in batches,
 * one in flight at a time. publish appends and calls pump, pump hands a batch to Paho, and the
 * answers come back through Listener to onDelivered, which acknowledges the batch and pumps the
 * next, or has it sent again. onConnected and onLost switch connected_, and onLost also starts the
 * timer for the next try. Paho's callbacks post their work to the sink's thread, so the connection
 * and batch state has no lock. open must come before any sending.
 */
#include "logger/mqtt_sink.h"

#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <limits>
#include <mqtt/async_client.h>

namespace kv::logger {

namespace {

// The most messages handed to Paho before their answers are awaited.
constexpr int kBatch = 50;
constexpr int kMostReconnectMs = 30000;

std::string std8(const QString& s) {
    return s.toStdString();
}

// Paho's own scheme names: tcp:// and ssl://.
std::string brokerUri(const QString& url) {
    const QUrl u(url);
    const bool tls = u.scheme() == QStringLiteral("mqtts") || u.scheme() == QStringLiteral("ssl");
    return std8(QStringLiteral("%1://%2:%3")
                    .arg(tls ? QStringLiteral("ssl") : QStringLiteral("tcp"), u.host())
                    .arg(u.port(tls ? 8883 : 1883)));
}

// Maps a unit to a Home Assistant device class; the key is looked at only when no unit matched,
// for power factors. An empty result, as for kvarh, makes discover leave the field out.
QString deviceClass(const QString& key, const QString& unit) {
    if (unit == QStringLiteral("V")) return QStringLiteral("voltage");
    if (unit == QStringLiteral("A")) return QStringLiteral("current");
    if (unit == QStringLiteral("kW")) return QStringLiteral("power");
    if (unit == QStringLiteral("kvar")) return QStringLiteral("reactive_power");
    if (unit == QStringLiteral("kVA")) return QStringLiteral("apparent_power");
    if (unit == QStringLiteral("Hz")) return QStringLiteral("frequency");
    if (unit == QStringLiteral("kWh")) return QStringLiteral("energy");
    if (key.startsWith(QStringLiteral("pf_"))) return QStringLiteral("power_factor");
    return {};
}

} // namespace

// Paho's completions, handed to the sink's thread.
class MqttSink::Listener final : public mqtt::iaction_listener {
  public:
    explicit Listener(MqttSink* sink) : sink_(sink) {}
    void on_success(const mqtt::token& t) override { hand(t, true, {}); }
    void on_failure(const mqtt::token& t) override {
        hand(t, false, QStringLiteral("return code %1").arg(t.get_return_code()));
    }

  private:
    // Runs on Paho's thread. What is needed is read from the token here and copied into the posted
    // call, so the token is not used later on the other thread. The user context is not a real
    // pointer: pump stores the batch number in it.
    void hand(const mqtt::token& t, bool ok, const QString& why) {
        const auto batch = quint64(reinterpret_cast<quintptr>(t.get_user_context()));
        if (t.get_type() == mqtt::token::CONNECT) {
            QMetaObject::invokeMethod(sink_, [s = sink_, ok, why] {
                // Cleared on success and failure alike, or connectNow would refuse every later
                // try.
                s->connecting_ = false;
                if (ok)
                    s->onConnected();
                else
                    s->onLost(QStringLiteral("connection refused (%1)").arg(why));
            });
            return;
        }
        QMetaObject::invokeMethod(sink_,
                                  [s = sink_, batch, ok, why] { s->onDelivered(batch, ok, why); });
    }
    MqttSink* sink_;
};

// Only prepares the sink; the spool is opened and the first connection tried in open.
MqttSink::MqttSink(MqttEntry entry, QString spoolFolder, std::int64_t spoolBytes, Log log)
    : entry_(std::move(entry)), log_(std::move(log)), spool_(std::move(spoolFolder), spoolBytes),
      listener_(std::make_unique<Listener>(this)) {
    loggerTopic_ = entry_.prefix + QStringLiteral("/logger/availability");
    sinceStart_.start();
    // One try for each start: onLost sets the timer again with a new wait.
    reconnect_.setSingleShot(true);
    connect(&reconnect_, &QTimer::timeout, this, &MqttSink::connectNow);
}

MqttSink::~MqttSink() {
    if (client_) {
        // The client's callbacks go off first, so that disconnecting does not call the
        // connection-lost handler of a sink being destroyed. The wait is bounded, and exceptions
        // stop here because a destructor must not throw.
        client_->disable_callbacks();
        try {
            if (client_->is_connected()) client_->disconnect()->wait_for(2000);
        } catch (const mqtt::exception&) {
        }
    }
}

// Fails when the spool cannot be opened or Paho refuses the client's settings. A broker that
// cannot be reached is no failure: records gather in the spool while the timer keeps trying.
bool MqttSink::open(QString& error) {
    if (!spool_.open(error)) return false;
    // The host name keeps the default id different between machines; a broker drops the older of
    // two clients with the same id.
    const QString id = entry_.clientId.isEmpty()
                           ? QStringLiteral("kv4870-%1").arg(QHostInfo::localHostName())
                           : entry_.clientId;
    try {
        client_ = std::make_unique<mqtt::async_client>(brokerUri(entry_.url), std8(id));
    } catch (const mqtt::exception& e) {
        error = QStringLiteral("mqtt.url: %1").arg(QString::fromStdString(e.what()));
        return false;
    }
    // Called on Paho's thread, so the cause is copied and onLost is posted to the sink's thread.
    client_->set_connection_lost_handler([this](const std::string& cause) {
        QMetaObject::invokeMethod(this, [this, why = QString::fromStdString(cause)] {
            onLost(why.isEmpty() ? QStringLiteral("connection lost") : why);
        });
    });
    connectNow();
    return true;
}

void MqttSink::connectNow() {
    // A timer that fires during a running attempt or an open connection does nothing.
    if (connecting_ || connected_ || !client_) return;
    mqtt::connect_options options;
    // The broker need not remember the session, because unacknowledged messages are still in the
    // spool and are sent again after connecting.
    options.set_clean_session(true);
    options.set_keep_alive_interval(30);
    options.set_connect_timeout(10);
    // The broker takes a last will only at connect. It is retained so that it replaces the
    // retained "online" of onConnected for later subscribers too.
    options.set_will(mqtt::will_options(std8(loggerTopic_), std::string("offline"), 1, true));
    if (!entry_.user.isEmpty()) options.set_user_name(std8(entry_.user));
    if (!entry_.password.isEmpty()) options.set_password(std8(entry_.password));
    // Asks the converted URI, so mqtts and ssl in the configuration are treated alike.
    if (QString::fromStdString(brokerUri(entry_.url)).startsWith(QStringLiteral("ssl"))) {
        mqtt::ssl_options ssl;
        if (!entry_.caFile.isEmpty()) ssl.set_trust_store(std8(entry_.caFile));
        ssl.set_enable_server_cert_auth(true);
        options.set_ssl(ssl);
    }
    // Listener clears this when the answer comes. If connect throws, no answer is awaited, so the
    // catch clears it and counts the failure through onLost.
    connecting_ = true;
    try {
        client_->connect(options, nullptr, *listener_);
    } catch (const mqtt::exception& e) {
        connecting_ = false;
        onLost(QString::fromStdString(e.what()));
    }
}

// Set connected_ first: publishRetained and pump return at once without it. Availability is
// published again for each known meter because changes during the outage were not sent.
void MqttSink::onConnected() {
    connected_ = true;
    reconnectFailures_ = 0;
    log_(6, QStringLiteral("mqtt: connected to %1").arg(entry_.url));
    publishRetained(loggerTopic_, "online");
    for (auto it = online_.begin(); it != online_.end(); ++it)
        publishRetained(entry_.prefix + u'/' + it.key() + QStringLiteral("/availability"),
                        it.value() ? "online" : "offline");
    // Discovery is sent again for each meter with its next record on this connection.
    discovered_.clear();
    abandonBatch(); // what was in flight goes again
    pump();
}

// Handles a refused attempt, a throwing connect and a lost connection alike. The wait doubles with
// each failure in a row: 1 s, 2 s, 4 s, 8 s, 16 s, then 32 s cut to 30 s. The loop stops at the
// limit, so a long outage cannot overflow it.
void MqttSink::onLost(const QString& why) {
    const bool was = connected_;
    connected_ = false;
    abandonBatch();
    ++reconnectFailures_;
    int wait = 1000;
    for (int i = 1; i < reconnectFailures_ && wait < kMostReconnectMs; ++i)
        wait *= 2;
    wait = std::min(wait, kMostReconnectMs);
    // Logs the loss itself, the first failure and then every tenth, so a long outage does not fill
    // the log.
    if (was || reconnectFailures_ == 1 || reconnectFailures_ % 10 == 0)
        log_(4, QStringLiteral("mqtt: %1: %2; %3 records wait in the spool, trying again in %4 s")
                    .arg(entry_.url, why)
                    .arg(spool_.backlogRecords())
                    .arg(wait / 1000.0));
    reconnect_.start(wait);
}

void MqttSink::publish(const LogRecord& r) {
    // The serial is part of the topic, so a record without one cannot be sent and is not spooled.
    if (r.serial.isEmpty()) return;
    const QByteArray topic = (entry_.prefix + u'/' + r.serial + QStringLiteral("/state")).toUtf8();
    QString error;
    // Topic and payload share one entry, parted by the first line feed, where pump cuts them
    // again. If the append fails, older entries are still pumped below.
    if (!spool_.append({topic + '\n' + stateJson(r)}, error))
        log_(3, QStringLiteral("mqtt spool: ") + error);
    const QString drops = drops_.news(name(), spool_, sinceStart_.elapsed());
    if (!drops.isEmpty()) log_(4, drops);
    if (connected_ && entry_.homeAssistant && !discovered_.contains(r.serial)) discover(r);
    pump();
}

// Does nothing while offline or while a batch is in flight, so callers may call it at any time.
// peek leaves the entries in the spool; they are given up only by acknowledgeUpTo in onDelivered.
void MqttSink::pump() {
    if (!connected_ || batch_ != 0) return;
    const QList<QByteArray> entries = spool_.peek(kBatch);
    if (entries.isEmpty()) return;
    // Numbers start at 1 and are not reused, so a late answer to an abandoned batch cannot be
    // counted for a newer one.
    batch_ = ++lastBatch_;
    batchSize_ = int(entries.size());
    batchEnd_ = spool_.position() + batchSize_;
    batchDone_ = 0;
    batchFailed_ = false;
    // Followed by either acknowledgeUpTo or sendFailed once the batch ends, in onDelivered or
    // abandonBatch.
    spool_.sending(batchEnd_);
    try {
        for (const QByteArray& e : entries) {
            const qsizetype cut = e.indexOf('\n');
            auto msg = mqtt::make_message(e.left(cut).toStdString(), e.constData() + cut + 1,
                                          std::size_t(e.size() - cut - 1), 1, false);
            client_->publish(msg, reinterpret_cast<void*>(quintptr(batch_)), *listener_);
        }
    } catch (const mqtt::exception& e) {
        // Messages already handed over may still be answered; their number no longer matches, so
        // onDelivered ignores them, and the next pump takes the entries again.
        abandonBatch();
        log_(4, QStringLiteral("mqtt: publish failed: %1").arg(QString::fromStdString(e.what())));
    }
}

void MqttSink::onDelivered(quint64 batch, bool ok, const QString& why) {
    if (batch != batch_ || batch == 0) return; // an old batch, sent again since
    // Successes and failures both count, since the batch is settled only when every message has
    // its answer. With 49 taken and 1 failed, all 50 go again.
    ++batchDone_;
    if (!ok) {
        if (!batchFailed_)
            log_(4, QStringLiteral("mqtt: a state message was not taken: %1").arg(why));
        batchFailed_ = true;
    }
    if (batchDone_ < batchSize_) return;
    const bool failed = batchFailed_;
    // Must be zero before pump runs, which otherwise returns at once.
    batch_ = 0;
    if (failed)
        spool_.sendFailed();
    else
        spool_.acknowledgeUpTo(batchEnd_);
    // A failed batch goes again in whole (QoS 1 may repeat; seq tells).
    if (failed)
        QTimer::singleShot(1000, this, &MqttSink::pump);
    else
        pump();
}

void MqttSink::abandonBatch() {
    // The test lets callers abandon without knowing whether a batch is in flight.
    if (batch_ != 0) spool_.sendFailed();
    batch_ = 0;
}

void MqttSink::publishRetained(const QString& topic, const QByteArray& payload) {
    // Offline, the message is dropped, not queued; onConnected rebuilds availability from online_.
    if (!connected_) return;
    try {
        client_->publish(mqtt::make_message(std8(topic), payload.constData(),
                                            std::size_t(payload.size()), 1, true));
    } catch (const mqtt::exception& e) {
        log_(4, QStringLiteral("mqtt: %1: %2").arg(topic, QString::fromStdString(e.what())));
    }
}

void MqttSink::availability(const QString&, int, const QString& serial, bool online) {
    if (serial.isEmpty()) return;
    // Kept even while offline, for onConnected and close to use.
    online_[serial] = online;
    publishRetained(entry_.prefix + u'/' + serial + QStringLiteral("/availability"),
                    online ? "online" : "offline");
}

void MqttSink::discover(const LogRecord& r) {
    // Marked before sending, so discovery is tried once a connection for each meter, even if a
    // publish fails.
    discovered_.insert(r.serial);
    const QString base = entry_.prefix + u'/' + r.serial;
    QJsonObject device{
        {QStringLiteral("identifiers"), QJsonArray{QStringLiteral("kv4870_") + r.serial}},
        {QStringLiteral("name"), r.name.isEmpty() ? QStringLiteral("KV-4870 ") + r.serial : r.name},
        {QStringLiteral("manufacturer"), QStringLiteral("Tarvix")},
        {QStringLiteral("model"), QStringLiteral("KV-4870")},
        {QStringLiteral("serial_number"), r.serial}};
    // Quantities without a value get a sensor too. Each one shares the same device identifiers, so
    // Home Assistant shows them as one device; a sensor is available only while both its meter's
    // topic and the logger's say "online".
    for (const Quantity& q : r.quantities) {
        QJsonObject c{
            {QStringLiteral("name"), q.key},
            {QStringLiteral("unique_id"), QStringLiteral("kv4870_%1_%2").arg(r.serial, q.key)},
            {QStringLiteral("state_topic"), base + QStringLiteral("/state")},
            {QStringLiteral("value_template"),
             QStringLiteral("{{ value_json['values']['%1']['value'] }}").arg(q.key)},
            {QStringLiteral("availability"),
             QJsonArray{
                 QJsonObject{{QStringLiteral("topic"), base + QStringLiteral("/availability")}},
                 QJsonObject{{QStringLiteral("topic"), loggerTopic_}}}},
            {QStringLiteral("availability_mode"), QStringLiteral("all")},
            {QStringLiteral("device"), device}};
        if (!q.unit.isEmpty()) c.insert(QStringLiteral("unit_of_measurement"), q.unit);
        const QString dc = deviceClass(q.key, q.unit);
        if (!dc.isEmpty()) c.insert(QStringLiteral("device_class"), dc);
        // kvarh and kVAh have no device class above but are still running totals, so the state
        // class is decided separately.
        const bool energy = q.unit == QStringLiteral("kWh") || q.unit == QStringLiteral("kvarh") ||
                            q.unit == QStringLiteral("kVAh");
        c.insert(QStringLiteral("state_class"),
                 energy ? QStringLiteral("total_increasing") : QStringLiteral("measurement"));
        publishRetained(QStringLiteral("%1/sensor/kv4870_%2/%3/config")
                            .arg(entry_.discoveryPrefix, r.serial, q.key),
                        QJsonDocument(c).toJson(QJsonDocument::Compact));
    }
}

void MqttSink::close() {
    // Stopped first, so that no new attempt starts during the shutdown.
    reconnect_.stop();
    // A batch whose answer has not come is not known delivered.
    abandonBatch();
    // What the bound dropped since the last word, said before the end.
    const QString drops = drops_.news(name(), spool_, std::numeric_limits<std::int64_t>::max());
    if (!drops.isEmpty()) log_(4, drops);
    if (!client_ || !connected_) return;
    // "offline" for every meter and the logger, then a clean disconnect
    // (which sends no last will): bounded waits, the service is stopping.
    try {
        // All messages are sent before the first wait, so their answers can arrive side by side.
        // The waits come before the disconnect, which could otherwise cut off messages still under
        // way.
        std::vector<mqtt::delivery_token_ptr> tokens;
        for (auto it = online_.begin(); it != online_.end(); ++it)
            tokens.push_back(client_->publish(mqtt::make_message(
                std8(entry_.prefix + u'/' + it.key() + QStringLiteral("/availability")),
                std::string("offline"), 1, true)));
        tokens.push_back(client_->publish(
            mqtt::make_message(std8(loggerTopic_), std::string("offline"), 1, true)));
        for (auto& t : tokens)
            t->wait_for(2000);
        client_->disconnect()->wait_for(2000);
    } catch (const mqtt::exception& e) {
        log_(4, QStringLiteral("mqtt: %1").arg(QString::fromStdString(e.what())));
    }
    // From here publish only spools, as pump sees no connection.
    connected_ = false;
}

} // namespace kv::logger

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace kv::logger {

// One meter of a line.
struct MeterEntry {
    int address = 0;        // 1..247
    QString name;           // empty: none given
    int periodMs = 1000;    // at most one pass a period; 0: as fast as the line allows
    QStringList quantities; // the record's keys to publish; empty: all of them
    int sourceLine = 0;     // where the meter's table starts in the file
    bool operator==(const MeterEntry&) const = default;
};

// One RS-485 line and the one master on it.
struct LineEntry {
    QString device;     // a device path; empty when `portNumber` names the port
    int portNumber = 0; // 1..16 when no device path is given
    int baud = 19200;
    int stopBits = 1;
    int timeoutMs = 2000;         // an attempt's wait for the reply
    int attempts = 5;             // requests sent before giving up
    bool retryExceptions = false; // set with retries: an exception reply is tried again too
    QList<MeterEntry> meters;
    int sourceLine = 0;
    // What the log and the metrics call the line: the device or "port N".
    QString label() const;
    bool operator==(const LineEntry&) const = default;
};

struct MqttEntry {
    QString url; // mqtt://host:port or mqtts://host:port
    QString prefix = QStringLiteral("kv4870");
    bool homeAssistant = false;
    QString discoveryPrefix = QStringLiteral("homeassistant");
    QString user;
    QString password;
    QString caFile;   // TLS: the authority to trust; empty: the system's
    QString clientId; // empty: kv4870-<host name>
    bool operator==(const MqttEntry&) const = default;
};

struct PrometheusEntry {
    QString host = QStringLiteral("127.0.0.1");
    int port = 9108;
    bool operator==(const PrometheusEntry&) const = default;
};

struct InfluxEntry {
    QString url;      // http://host:port
    QString database; // v1
    QString org;      // v2: org, bucket and token
    QString bucket;
    QString token;
    int batch = 500; // points a request at most
    bool v2() const { return !bucket.isEmpty(); }
    bool operator==(const InfluxEntry&) const = default;
};

enum class FileFormat { LineProtocol, Csv };

struct FilesEntry {
    QString directory;
    FileFormat format = FileFormat::LineProtocol;
    bool operator==(const FilesEntry&) const = default;
};

struct SpoolEntry {
    QString path = QStringLiteral("/var/lib/kv4870/spool");
    std::int64_t maxBytes = 512LL * 1024 * 1024;
    bool operator==(const SpoolEntry&) const = default;
};

struct LogConfig {
    QList<LineEntry> lines;
    std::optional<MqttEntry> mqtt;
    std::optional<PrometheusEntry> prometheus;
    std::optional<InfluxEntry> influxdb;
    std::optional<FilesEntry> files;
    SpoolEntry spool;
    bool operator==(const LogConfig&) const = default;
};

// Why a file was refused: the key (dotted, with the array position, e.g.
// "line[2].meter[1].address") and the file's line where it stands.
struct ConfigError {
    QString key;
    int line = 0; // 0: the file as a whole
    QString message;
    QString text() const; // "line 7: line[1].meter[2].address: ..."
};

struct ConfigResult {
    std::optional<LogConfig> config;
    ConfigError error;
};

// The logger's TOML file. Pure: opens nothing and reads no environment.
ConfigResult readLogConfig(QByteArrayView bytes);

// "1s", "250ms", "2m", "0s": milliseconds; nothing for another text.
std::optional<int> parseDuration(const QString& text);

} // namespace kv::logger

#pragma once
// What the logger's end-to-end tests share: reading the files sink, a free
// loopback port, a scrape, the values the simulators served, the logger
// started on a config, and the real servers started on the loopback and
// stopped by their process id.
#include "../console/console_run.h"
#include "patience.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cmath>
#include <csignal>

namespace kvlog {

// One point of the files sink's line protocol.
struct Point {
    QMap<QString, QString> tags;
    QMap<QString, QString> fields;
};

inline QList<Point> readPoints(const QString& folder) {
    QList<Point> out;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.lp")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& raw : f.readAll().split('\n')) {
            const QList<QByteArray> parts = raw.split(' ');
            if (parts.size() != 3) continue;
            Point p;
            const QList<QByteArray> series = parts[0].split(',');
            for (qsizetype i = 1; i < series.size(); ++i)
                p.tags.insert(QString::fromUtf8(series[i].split('=').value(0)),
                              QString::fromUtf8(series[i].split('=').value(1)));
            for (const QByteArray& kv : parts[1].split(','))
                p.fields.insert(QString::fromUtf8(kv.split('=').value(0)),
                                QString::fromUtf8(kv.split('=').value(1)));
            out << p;
        }
    }
    return out;
}

// Starts `kv4870 log --config CONFIG` in `log`; false when it did not start.
inline bool startLogger(QProcess& log, const QString& config) {
    log.start(kvtest::consoleBinary(), {QStringLiteral("log"), QStringLiteral("--config"), config});
    return log.waitForStarted(kvtest::kPatienceMs);
}

inline int freePort() {
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0)) return 0;
    return s.serverPort();
}

inline QByteArray scrape(int port) {
    QNetworkAccessManager nam;
    QNetworkReply* reply =
        nam.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/metrics").arg(port))));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kvtest::kPatienceMs, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->isFinished() ? reply->readAll() : QByteArray();
    reply->deleteLater();
    return body;
}

// The value of one sample of a scrape ("name{labels}" as the text shows
// it), or -1 when the scrape or the sample is missing.
inline double metric(int port, const QByteArray& sample) {
    const QByteArray m = scrape(port);
    const QByteArray key = '\n' + sample + ' ';
    const qsizetype at = m.indexOf(key);
    if (at < 0) return -1;
    const qsizetype from = at + key.size();
    return m.mid(from, m.indexOf('\n', from) - from).toDouble();
}

// One MQTT state message of the logger.
struct State {
    QString serial;
    int address = 0;
    qint64 seq = 0;
    QJsonObject message;
};

// The state messages in mosquitto_sub -v output ("topic payload" lines).
inline QList<State> statesIn(const QByteArray& out) {
    QList<State> states;
    for (const QByteArray& line : out.split('\n')) {
        const qsizetype blank = line.indexOf(' ');
        if (blank < 0 || !line.left(blank).endsWith("/state")) continue;
        const QJsonObject o = QJsonDocument::fromJson(line.mid(blank + 1)).object();
        states.append({o.value(QStringLiteral("serial")).toString(),
                       o.value(QStringLiteral("address")).toInt(),
                       qint64(o.value(QStringLiteral("seq")).toDouble()), o});
    }
    return states;
}

// Whether `value` is, to float precision, one of the numbers the meter at
// `address` served in its poll blocks.
inline bool served(const QSet<QString>& blocks, double value) {
    for (const QString& block : blocks)
        for (const QString& piece : block.split(u'|')) {
            bool ok = false;
            const double v = piece.toDouble(&ok);
            if (ok && std::abs(v - value) <= 1e-5 * std::max(1.0, std::abs(v))) return true;
        }
    return false;
}

} // namespace kvlog

namespace kvlog {

// A real server (broker, database) of the test, on the loopback, stopped by
// its process id when the test ends.
class ServerProcess {
  public:
    ~ServerProcess() { stop(); }
    // Empty when it started; else why, with the command that installs it.
    QString start(const QString& program, const QStringList& args, const QString& package) {
        const QString path = QStandardPaths::findExecutable(
            program, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                      QStringLiteral("/sbin"), QStringLiteral("/bin")});
        if (path.isEmpty())
            return QStringLiteral("%1 is missing: apt-get install %2 (scripts/install-deps.sh)")
                .arg(program, package);
        proc_.setProcessChannelMode(QProcess::MergedChannels);
        proc_.start(path, args);
        if (!proc_.waitForStarted(kvtest::kPatienceMs))
            return QStringLiteral("%1 did not start").arg(program);
        return {};
    }
    void stop() {
        if (proc_.state() == QProcess::NotRunning) return;
        ::kill(pid_t(proc_.processId()), SIGTERM);
        if (!proc_.waitForFinished(kvtest::kPatienceMs)) {
            ::kill(pid_t(proc_.processId()), SIGKILL);
            proc_.waitForFinished(kvtest::kPatienceMs);
        }
    }
    QByteArray output() { return proc_.readAll(); }
    QProcess& process() { return proc_; }

  private:
    QProcess proc_;
};

// Whether a TCP connection to 127.0.0.1:port is taken.
inline bool answers(int port) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, quint16(port));
    return s.waitForConnected(1000);
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A config of the meters at 15 and 16 on `link`, each polled without a pause,
// into InfluxDB at `influxPort` (`batch` points a write), a scrape endpoint at
// `metricsPort` and the files sink in `files`, spooled in `spool`.
inline QByteArray twoMetersIntoInflux(const QString& link, int influxPort, int batch,
                                      int metricsPort, const QString& files, const QString& spool) {
    return QStringLiteral(
               "[[line]]\nport = \"%1\"\n"
               "  [[line.meter]]\n  address = 15\n  period = \"0s\"\n"
               "  [[line.meter]]\n  address = 16\n  period = \"0s\"\n"
               "[influxdb]\nurl = \"http://127.0.0.1:%2\"\ndatabase = \"meters\"\nbatch = %3\n"
               "[prometheus]\nlisten = \"127.0.0.1:%4\"\n"
               "[files]\ndirectory = \"%5\"\n"
               "[spool]\npath = \"%6\"\n")
        .arg(link)
        .arg(influxPort)
        .arg(batch)
        .arg(metricsPort)
        .arg(files, spool)
        .toUtf8();
}

} // namespace kvlog

// kv4870 log into a real InfluxDB 1.x on the loopback; the database stopped
// and started again loses no point; the errors a real one cannot be made to
// give (500, 503, 401, 404, a connection closed mid-request) from a small
// HTTP server here: said, retried, nothing lost; the v2 request as its API
// documents it.
#include "fake_influx.h"
#include "logger/influx_sink.h"
#include "logger_rig.h"
#include "sim_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

namespace {

// POST or GET against the database, the reply's body (empty on failure).
QByteArray influxCall(int port, const QString& pathAndQuery, const QByteArray& post = {}) {
    QNetworkAccessManager nam;
    QNetworkRequest request(
        QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(pathAndQuery)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    // The default argument is a null array and selects GET. An empty but non-null array would
    // still be sent as a POST.
    QNetworkReply* reply = post.isNull() ? nam.get(request) : nam.post(request, post);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop ends on the reply or on this timer, whichever comes first. After a timeout the
    // reply is not finished, and the call counts as failed.
    QTimer::singleShot(kvtest::kPatienceMs, &loop, &QEventLoop::quit);
    loop.exec();
    // The added space makes a successful reply non-null even when its body is empty, as the one to
    // /ping is. Callers can therefore test isNull() for failure. Those that parse the body trim
    // the space off first.
    const QByteArray body = reply->isFinished() && reply->error() == QNetworkReply::NoError
                                ? reply->readAll() + ' '
                                : QByteArray();
    reply->deleteLater();
    return body;
}

// (serial, seq) -> voltage_n_a of every point in the database.
QMap<QPair<QString, qint64>, double> pointsIn(int port) {
    QMap<QPair<QString, qint64>, double> out;
    // A failed call, or a database that has no points yet, passes through the JSON chain below as
    // empty values and ends as an empty map, so callers can poll this until points show up.
    const QByteArray body =
        influxCall(port, QStringLiteral("/query?db=meters&q=") +
                             QString::fromUtf8(QUrl::toPercentEncoding(QStringLiteral(
                                 "SELECT seq, voltage_n_a FROM kv4870 GROUP BY serial"))));
    const QJsonArray series = QJsonDocument::fromJson(body.trimmed())
                                  .object()
                                  .value(QStringLiteral("results"))
                                  .toArray()
                                  .at(0)
                                  .toObject()
                                  .value(QStringLiteral("series"))
                                  .toArray();
    for (const QJsonValue& s : series) {
        const QString serial = s.toObject()
                                   .value(QStringLiteral("tags"))
                                   .toObject()
                                   .value(QStringLiteral("serial"))
                                   .toString();
        // InfluxDB puts the time in column 0, so seq is column 1 and the voltage column 2, in the
        // order of the SELECT. GROUP BY moves the serial out of the rows into the series' tags.
        // Two rows with the same serial and seq would fall together in the map.
        for (const QJsonValue& row : s.toObject().value(QStringLiteral("values")).toArray())
            out.insert({serial, qint64(row.toArray().at(1).toDouble())},
                       row.toArray().at(2).toDouble());
    }
    return out;
}

// A point's tag or field (integers without their "i").
QString pointValue(const QByteArray& line, const QByteArray& name) {
    // The first two space-separated parts are the tags and the fields; the timestamp is dropped.
    // "kv4870,serial=A seq=7i,voltage_n_a=230.1 1700" gives the pieces kv4870, serial=A, seq=7i
    // and voltage_n_a=230.1, and asking for seq returns "7". The '=' in the comparison keeps a
    // name from matching a longer one that starts the same. Values must hold no spaces or commas.
    for (const QByteArray& piece : line.split(' ').mid(0, 2).join(',').split(','))
        if (piece.startsWith(name + '='))
            return QString::fromUtf8(piece.mid(name.size() + 1)).remove(QRegularExpression("i$"));
    // An absent name gives an empty string, which reads as the number 0 and so fails the callers'
    // check of numbers that start at 1.
    return {};
}

} // namespace

// The request test needs no process. The other two run the logger against a simulator, once with a
// real influxd that is stopped and restarted, once with an HTTP server inside this process that
// refuses on demand.
class TstLoggerInflux : public QObject {
    Q_OBJECT
  private slots:
    void writeRequests_data();
    void writeRequests();
    void databaseAwayAndBackLosesNothing();
    void refusedWritesAreSaidKeptAndSentLater_data();
    void refusedWritesAreSaidKeptAndSentLater();
};

void TstLoggerInflux::writeRequests_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("bucket");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QByteArray>("authorization");
    QTest::newRow("v1") << "http://127.0.0.1:8086"
                        << "meters"
                        << ""
                        << "http://127.0.0.1:8086/write?db=meters&precision=ns" << QByteArray();
    // The path of the configured URL is kept, and its closing slash is not doubled before "write".
    QTest::newRow("v1 behind a path")
        << "http://127.0.0.1:8086/influx/"
        << "meters"
        << ""
        << "http://127.0.0.1:8086/influx/write?db=meters&precision=ns" << QByteArray();
    // The space in the bucket name must arrive as %20, and the token belongs in the Authorization
    // header, not in the URL.
    QTest::newRow("v2")
        << "https://127.0.0.1:8086"
        << ""
        << "site one"
        << "https://127.0.0.1:8086/api/v2/write?org=acme&bucket=site%20one&precision=ns"
        << QByteArray("Token t0k3n");
}

void TstLoggerInflux::writeRequests() {
    QFETCH(QString, url);
    QFETCH(QString, database);
    QFETCH(QString, bucket);
    QFETCH(QString, expected);
    QFETCH(QByteArray, authorization);
    kv::logger::InfluxEntry e;
    e.url = url;
    e.database = database;
    e.bucket = bucket;
    // A bucket marks a v2 row. The v1 rows leave org and token as they are by default and expect
    // no Authorization header, which rawHeader() reports as an empty array.
    if (!bucket.isEmpty()) {
        e.org = QStringLiteral("acme");
        e.token = QStringLiteral("t0k3n");
    }
    const QNetworkRequest r = kv::logger::influxWriteRequest(e);
    // FullyEncoded keeps %20 as it is sent; the default form of toString() would show a plain
    // space.
    QCOMPARE(r.url().toString(QUrl::FullyEncoded), expected);
    QCOMPARE(r.rawHeader("Authorization"), authorization);
}

void TstLoggerInflux::databaseAwayAndBackLosesNothing() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    kvtest::SimProcess sim;
    QVERIFY(sim.start({QStringLiteral("--addresses"), QStringLiteral("15,16")}));
    // influxd takes two of the ports, one for HTTP and one for its RPC service; the third is for
    // the logger's metrics.
    const int httpPort = kvlog::freePort();
    const int rpcPort = kvlog::freePort();
    const int metricsPort = kvlog::freePort();
    QVERIFY(httpPort > 0 && rpcPort > 0 && metricsPort > 0);
    // Each arg() fills the lowest number left, so the order is RPC port, HTTP port, folder, and
    // the folder replaces all three %3. The data lies in the temporary folder, where the restarted
    // influxd finds it again.
    QVERIFY(kvlog::writeFile(
        dir.filePath(QStringLiteral("influxdb.conf")),
        QStringLiteral(
            "reporting-disabled = true\nbind-address = \"127.0.0.1:%1\"\n"
            "[meta]\n  dir = \"%3/meta\"\n[data]\n  dir = \"%3/data\"\n  wal-dir = \"%3/wal\"\n"
            "[http]\n  bind-address = \"127.0.0.1:%2\"\n  log-enabled = false\n"
            "[monitor]\n  store-enabled = false\n")
            .arg(rpcPort)
            .arg(httpPort)
            .arg(dir.path())
            .toUtf8()));
    const QStringList dbArgs{QStringLiteral("-config"),
                             dir.filePath(QStringLiteral("influxdb.conf"))};
    // Held by pointer because the restart below puts a fresh process object in its place.
    auto db = std::make_unique<kvlog::ServerProcess>();
    QString why = db->start(QStringLiteral("influxd"), dbArgs, QStringLiteral("influxdb"));
    QVERIFY2(why.isEmpty(), qPrintable(why));
    // A started process need not be listening yet, so readiness is judged by an answered ping.
    const auto up = [&] { return !influxCall(httpPort, QStringLiteral("/ping")).isNull(); };
    QVERIFY2(QTest::qWaitFor(up, kvtest::kPatienceMs), db->output());
    // The database has to exist before the logger starts, as a v1 write names it and is refused
    // without it.
    QVERIFY(!influxCall(httpPort, QStringLiteral("/query"), "q=CREATE DATABASE meters").isNull());

    const QString files = dir.filePath(QStringLiteral("files"));
    const QString config = dir.filePath(QStringLiteral("log.toml"));
    QVERIFY(kvlog::writeFile(
        config, kvlog::twoMetersIntoInflux(sim.linkPath(), httpPort, 3, metricsPort, files,
                                           dir.filePath(QStringLiteral("spool")))));
    QProcess log;
    log.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QVERIFY(kvlog::startLogger(log, config));
    // Some points must be in before the outage, so that the restart is also tested for keeping
    // what was already stored.
    QVERIFY2(QTest::qWaitFor([&] { return pointsIn(httpPort).size() >= 4; }, kvtest::kPatienceMs),
             "no points arrived");

    db->stop();
    // Reads the number between the metric's name and the end of its line: a sample ending in "} 7"
    // gives 7. A metric that is absent gives -1, which satisfies neither the wait for 6 nor the
    // wait for 0, so a failed scrape cannot pass for an empty spool.
    const auto backlog = [&] {
        const QByteArray m = kvlog::scrape(metricsPort);
        const QByteArray key = "kv4870_spool_backlog_records{sink=\"influxdb\"} ";
        const qsizetype at = m.indexOf(key);
        return at < 0 ? -1 : m.mid(at + key.size(), m.indexOf('\n', at) - at - key.size()).toInt();
    };
    QVERIFY2(QTest::qWaitFor([&] { return backlog() >= 6; }, kvtest::kPatienceMs), "no backlog");
    // Same arguments and same configuration file, so this influxd opens the folders the first one
    // left.
    db = std::make_unique<kvlog::ServerProcess>();
    why = db->start(QStringLiteral("influxd"), dbArgs, QStringLiteral("influxdb"));
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QVERIFY(QTest::qWaitFor(up, kvtest::kPatienceMs));
    QVERIFY2(QTest::qWaitFor([&] { return backlog() == 0; }, kvtest::kPatienceMs),
             "spool not sent");

    // kill -9 and a restart: the numbering goes on, nothing is written twice.
    ::kill(pid_t(log.processId()), SIGKILL);
    // The dead logger has to be reaped before the same QProcess can start again.
    QVERIFY(log.waitForFinished(kvtest::kPatienceMs));
    // Counted after the logger is gone and before its successor starts, so the four further points
    // below are written by the second run.
    const qsizetype beforeKill = pointsIn(httpPort).size();
    QVERIFY(kvlog::startLogger(log, config));
    QVERIFY(QTest::qWaitFor([&] { return pointsIn(httpPort).size() >= beforeKill + 4; },
                            kvtest::kPatienceMs));
    ::kill(pid_t(log.processId()), SIGTERM);
    QVERIFY(log.waitForFinished(kvtest::kPatienceMs));
    // SIGTERM must end in an orderly exit with code 0, unlike the SIGKILL above.
    QCOMPARE(log.exitCode(), 0);

    // What the database holds is every record the files got, value for value.
    QMap<QPair<QString, qint64>, double> expected;
    // The files write seq as an integer field such as "12i"; chopped(1) takes the "i" off before
    // the conversion. A record written twice would overwrite its own entry here, which is what the
    // size comparison below relies on.
    for (const kvlog::Point& p : kvlog::readPoints(files))
        expected.insert({p.tags.value(QStringLiteral("serial")),
                         p.fields.value(QStringLiteral("seq")).chopped(1).toLongLong()},
                        p.fields.value(QStringLiteral("voltage_n_a")).toDouble());
    // Keeps the comparisons that follow from passing on a handful of records.
    QVERIFY(expected.size() >= 10);
    // The files got every record once, and the database all of them but at
    // most the one the files took just before the kill.
    QCOMPARE(kvlog::readPoints(files).size(), expected.size());
    // First direction: each record of the files is looked up in the database, and the absent ones
    // are counted rather than failed at once, since one is allowed.
    const auto got = pointsIn(httpPort);
    qsizetype missing = 0;
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        if (!got.contains(it.key())) {
            ++missing;
            continue;
        }
        // The values pass through decimal text on both ways, so they are compared with a relative
        // tolerance: at 230 V the two may differ by 0.00023 V.
        QVERIFY(std::abs(got.value(it.key()) - it.value()) <= 1e-6 * std::abs(it.value()));
    }
    QVERIFY2(missing <= 1, qPrintable(QString::number(missing)));
    // Second direction: a point that the files do not have would mean a number given to two
    // records or a point made up on the way.
    for (auto it = got.begin(); it != got.end(); ++it)
        QVERIFY2(expected.contains(it.key()),
                 qPrintable(it.key().first + u' ' + QString::number(it.key().second)));
}

// Each row gives the refusal the server sends and a piece of text that the logger's warning must
// contain. The first row also expects the database's own error body in the warning; the next three
// look for the status alone.
void TstLoggerInflux::refusedWritesAreSaidKeptAndSentLater_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("says");
    QTest::newRow("500 internal error")
        << 500 << QByteArray(R"({"error":"engine: cache-max-memory-size exceeded"})")
        << "HTTP 500 {\"error\":\"engine: cache-max-memory-size exceeded\"}";
    QTest::newRow("503 unavailable")
        << 503 << QByteArray(R"({"error":"service unavailable"})") << "HTTP 503";
    QTest::newRow("401 credentials refused")
        << 401 << QByteArray(R"({"error":"authorization failed"})") << "HTTP 401";
    QTest::newRow("404 no such database")
        << 404 << QByteArray(R"({"error":"database not found: \"meters\""})") << "HTTP 404";
    // Status 0 stands for no HTTP reply at all, so the warning has to name the closed connection
    // instead of a status.
    QTest::newRow("connection closed without a reply") << 0 << QByteArray() << "closed";
}

// The database refuses writes for a while: every refusal is a warning that
// names the answer and the backlog, polling and the files go on, and once it
// takes writes every point arrives once, in order.
void TstLoggerInflux::refusedWritesAreSaidKeptAndSentLater() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, says);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // This server runs on the test's own event loop. The waits below therefore use qWaitFor, which
    // keeps handling events; a blocking wait would leave the logger's requests unanswered.
    kvlog::FakeInflux db(status, body);
    QVERIFY(db.listen());
    kvtest::SimProcess sim;
    QVERIFY(sim.start({QStringLiteral("--addresses"), QStringLiteral("15,16")}));
    const int metricsPort = kvlog::freePort();
    QVERIFY(metricsPort > 0 && metricsPort != db.port());
    const QString files = dir.filePath(QStringLiteral("files"));
    const QString config = dir.filePath(QStringLiteral("log.toml"));
    QVERIFY(kvlog::writeFile(
        config, kvlog::twoMetersIntoInflux(sim.linkPath(), db.port(), 3, metricsPort, files,
                                           dir.filePath(QStringLiteral("spool")))));
    // The error channel is not forwarded here, because the test reads the warnings from it.
    QProcess log;
    QVERIFY(kvlog::startLogger(log, config));
    const auto backlog = [&] {
        return kvlog::metric(metricsPort, "kv4870_spool_backlog_records{sink=\"influxdb\"}");
    };
    const QByteArray warning =
        QStringLiteral("influxdb: http://127.0.0.1:%1: ").arg(db.port()).toUtf8();
    QByteArray err;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     // Reading drains the pipe, so each round appends to what came before; a
                     // warning read in an early round would otherwise be lost by the time it is
                     // checked.
                     err += log.readAllStandardError();
                     // Two refusals show that the logger tries again, a backlog of four that
                     // records are kept, and four records in the files that polling and the other
                     // sink go on meanwhile.
                     return db.refused() >= 2 && backlog() >= 4 &&
                            kvlog::readPoints(files).size() >= 4;
                 },
                 kvtest::kPatienceMs),
             err);
    const qsizetype at = err.indexOf(warning);
    QVERIFY2(at >= 0, err);
    // Cut down to the one warning line, so the text looked for cannot be found in some other
    // message.
    const QByteArray said = err.mid(at, err.indexOf('\n', at) - at);
    QVERIFY2(said.contains(says.toUtf8()) &&
                 said.contains("records wait in the spool, trying again"),
             said);
    // Nothing may count as stored while the server refuses, or the count at the end would prove
    // nothing.
    QVERIFY(db.points().isEmpty());

    db.takeWrites();
    QVERIFY2(QTest::qWaitFor([&] { return backlog() == 0; }, kvtest::kPatienceMs),
             "spool not sent");
    ::kill(pid_t(log.processId()), SIGTERM);
    // The database here answers the last write on this thread's events.
    QVERIFY(
        QTest::qWaitFor([&] { return log.state() == QProcess::NotRunning; }, kvtest::kPatienceMs));
    QCOMPARE(log.exitCode(), 0);
    // The logger has ended, so this last read also brings in what it wrote while stopping.
    err += log.readAllStandardError();
    QVERIFY2(err.contains("takes writes again"), err);

    // Each meter's points: 1, 2, 3, ... up to its last number, once each and
    // in order; the files have the same records.
    QFile seqFile(dir.filePath(QStringLiteral("spool/seq.json")));
    QVERIFY(seqFile.open(QIODevice::ReadOnly));
    // Maps each serial to the last number given to it; the two entries are the meters 15 and 16.
    const QJsonObject lastSeq = QJsonDocument::fromJson(seqFile.readAll()).object();
    QCOMPARE(lastSeq.size(), 2);
    QMap<QString, qint64> next;
    for (const QByteArray& p : db.points()) {
        const QString serial = pointValue(p, "serial");
        const qint64 seq = pointValue(p, "seq").toLongLong();
        // An unseen serial starts at 1. After 1, 2, 3 the next must be 4: a second 3 fails as a
        // repeat, a 5 as a gap.
        QVERIFY2(seq == next.value(serial, 1), p);
        next[serial] = seq + 1;
    }
    // The loop above cannot see points missing at the end, so the last number that arrived is
    // compared with the last one given. A meter without any points gives -1 here and fails.
    for (auto it = lastSeq.begin(); it != lastSeq.end(); ++it)
        QCOMPARE(next.value(it.key()) - 1, qint64(it.value().toDouble()));
    QCOMPARE(kvlog::readPoints(files).size(), db.points().size());
}

QTEST_GUILESS_MAIN(TstLoggerInflux)
#include "tst_logger_influx.moc"

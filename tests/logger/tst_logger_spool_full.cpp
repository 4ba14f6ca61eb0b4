// kv4870 log with no broker while its spool overflows: the oldest records go,
// the metrics and the log say how many, and once a real mosquitto answers
// every record that was not dropped arrives, in order; the files sink loses
// nothing.
#include "logger_rig.h"
#include "sim_process.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

class TstLoggerSpoolFull : public QObject {
    Q_OBJECT
  private slots:
    void theOldestGoAndTheRestArrive();
};

namespace {

QByteArray brokerConfig(int port, const QString& folder) {
    // Run as root, mosquitto would switch to its own user, which cannot write
    // the temporary folder.
    return QByteArray(::geteuid() == 0 ? "user root\n" : "") +
           QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\n"
                          "persistence true\npersistence_location %2/\n")
               .arg(port)
               .arg(folder)
               .toUtf8();
}

} // namespace

void TstLoggerSpoolFull::theOldestGoAndTheRestArrive() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    kvtest::SimProcess sim;
    QVERIFY(sim.start(
        {QStringLiteral("--addresses"), QStringLiteral("15,16"), QStringLiteral("--no-pacing")}));
    const int brokerPort = kvlog::freePort();
    const int setupPort = kvlog::freePort();
    const int metricsPort = kvlog::freePort();
    QVERIFY(brokerPort > 0 && setupPort > 0 && metricsPort > 0);
    QVERIFY(brokerPort != setupPort && brokerPort != metricsPort && setupPort != metricsPort);

    // A bound of about 50 kB: some fifteen state messages of two meters.
    const QString files = dir.filePath(QStringLiteral("files"));
    const QString config = dir.filePath(QStringLiteral("log.toml"));
    QVERIFY(kvlog::writeFile(config,
                             QStringLiteral("[[line]]\nport = \"%1\"\n"
                                            "  [[line.meter]]\n  address = 15\n  period = \"0s\"\n"
                                            "  [[line.meter]]\n  address = 16\n  period = \"0s\"\n"
                                            "[mqtt]\nurl = \"mqtt://127.0.0.1:%2\"\n"
                                            "[prometheus]\nlisten = \"127.0.0.1:%3\"\n"
                                            "[files]\ndirectory = \"%4\"\n"
                                            "[spool]\npath = \"%5\"\nmax_mb = 0.05\n")
                                 .arg(sim.linkPath())
                                 .arg(brokerPort)
                                 .arg(metricsPort)
                                 .arg(files, dir.filePath(QStringLiteral("spool")))
                                 .toUtf8()));
    QProcess log;
    QVERIFY(kvlog::startLogger(log, config));
    QByteArray err;
    const auto dropped = [&] {
        return kvlog::metric(metricsPort, "kv4870_spool_dropped_records_total{sink=\"mqtt\"}");
    };
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     err += log.readAllStandardError();
                     return dropped() >= 10 && err.contains("mqtt spool full (51 kB): ");
                 },
                 kvtest::kPatienceMs),
             err);
    QCOMPARE(kvlog::metric(metricsPort, "kv4870_spool_bound_bytes{sink=\"mqtt\"}"), 52428.0);
    QVERIFY(kvlog::metric(metricsPort, "kv4870_spool_backlog_bytes{sink=\"mqtt\"}") <= 52428.0);

    // The subscriber's session is made on a broker at another port, so that
    // none of the logger's messages can come before it; the broker on the
    // logger's port starts with that session and queues for it.
    {
        QVERIFY(kvlog::writeFile(dir.filePath(QStringLiteral("setup.conf")),
                                 brokerConfig(setupPort, dir.path())));
        kvlog::ServerProcess setup;
        QString why =
            setup.start(QStringLiteral("mosquitto"),
                        {QStringLiteral("-c"), dir.filePath(QStringLiteral("setup.conf"))},
                        QStringLiteral("mosquitto"));
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(QTest::qWaitFor([&] { return kvlog::answers(setupPort); }, kvtest::kPatienceMs));
        kvlog::ServerProcess once;
        why = once.start(QStringLiteral("mosquitto_sub"),
                         {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                          QString::number(setupPort), QStringLiteral("-c"), QStringLiteral("-i"),
                          QStringLiteral("kvtest-sub"), QStringLiteral("-q"), QStringLiteral("1"),
                          QStringLiteral("-t"), QStringLiteral("kv4870/+/state"),
                          QStringLiteral("-E")},
                         QStringLiteral("mosquitto-clients"));
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(once.process().waitForFinished(kvtest::kPatienceMs));
        QCOMPARE(once.process().exitCode(), 0);
    } // the broker saves the session as it stops
    QVERIFY(kvlog::writeFile(dir.filePath(QStringLiteral("mosquitto.conf")),
                             brokerConfig(brokerPort, dir.path())));
    kvlog::ServerProcess broker;
    QString why =
        broker.start(QStringLiteral("mosquitto"),
                     {QStringLiteral("-c"), dir.filePath(QStringLiteral("mosquitto.conf"))},
                     QStringLiteral("mosquitto"));
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QVERIFY(QTest::qWaitFor([&] { return kvlog::answers(brokerPort); }, kvtest::kPatienceMs));
    kvlog::ServerProcess sub;
    why = sub.start(QStringLiteral("mosquitto_sub"),
                    {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                     QString::number(brokerPort), QStringLiteral("-c"), QStringLiteral("-i"),
                     QStringLiteral("kvtest-sub"), QStringLiteral("-q"), QStringLiteral("1"),
                     QStringLiteral("-v"), QStringLiteral("-t"), QStringLiteral("kv4870/+/state")},
                    QStringLiteral("mosquitto-clients"));
    QVERIFY2(why.isEmpty(), qPrintable(why));

    // The meters go on being polled: what the broker must have is what was
    // numbered before a moment the backlog stood at nought. Records numbered
    // later may still sit in the spool when the logger stops (they go at its
    // next start).
    const auto numbered = [&] {
        QFile f(dir.filePath(QStringLiteral("spool/seq.json")));
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object()
                                           : QJsonObject();
    };
    QJsonObject sentSeq;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     sentSeq = numbered();
                     return sentSeq.size() == 2 &&
                            kvlog::metric(metricsPort,
                                          "kv4870_spool_backlog_records{sink=\"mqtt\"}") == 0;
                 },
                 kvtest::kPatienceMs),
             "spool not sent");
    const double droppedAtEnd = dropped();
    ::kill(pid_t(log.processId()), SIGTERM);
    QVERIFY(log.waitForFinished(kvtest::kPatienceMs));
    QCOMPARE(log.exitCode(), 0);
    err += log.readAllStandardError();
    // The last word on the drops, said as the logger stops, has the run's count.
    const QRegularExpression said(
        QStringLiteral("mqtt spool full \\(51 kB\\): (\\d+) of the oldest "
                       "records dropped unsent, (\\d+) in all"));
    qint64 saidInAll = 0;
    for (auto m = said.globalMatch(QString::fromUtf8(err)); m.hasNext();)
        saidInAll = m.next().captured(2).toLongLong();
    QVERIFY(saidInAll >= 10);
    QCOMPARE(double(saidInAll), droppedAtEnd);

    const QJsonObject lastSeq = numbered();
    QCOMPARE(lastSeq.size(), 2);
    QByteArray got;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     got += sub.process().readAll();
                     QMap<QString, qint64> top;
                     for (const kvlog::State& s : kvlog::statesIn(got))
                         top[s.serial] = std::max(top[s.serial], s.seq);
                     for (auto it = sentSeq.begin(); it != sentSeq.end(); ++it)
                         if (top.value(it.key()) < qint64(it.value().toDouble())) return false;
                     return true;
                 },
                 kvtest::kPatienceMs),
             got.right(2000));
    sub.stop();
    got += sub.output();

    // Each meter's messages: from its first record the bound spared to its
    // last, every one, in order (QoS 1 may repeat one); what is missing is
    // each meter's oldest, as many in all as were dropped.
    QMap<QString, QList<qint64>> seqs;
    for (const kvlog::State& s : kvlog::statesIn(got))
        seqs[s.serial] << s.seq;
    qint64 missing = 0;
    for (auto it = lastSeq.begin(); it != lastSeq.end(); ++it) {
        const QList<qint64>& list = seqs.value(it.key());
        QVERIFY2(!list.isEmpty(), qPrintable(it.key()));
        const qint64 first = list.first();
        qint64 expected = first;
        for (const qint64 n : list) {
            QVERIFY2(n <= expected && n >= first,
                     qPrintable(
                         QStringLiteral("%1: %2 after %3").arg(it.key()).arg(n).arg(expected - 1)));
            if (n == expected) ++expected;
        }
        QVERIFY(expected - 1 >= qint64(sentSeq.value(it.key()).toDouble()));
        QVERIFY(expected - 1 <= qint64(it.value().toDouble()));
        missing += first - 1;
    }
    QCOMPARE(missing, saidInAll);
    // The files sink, which no server holds up, has every record.
    QMap<QString, qint64> inFiles;
    for (const kvlog::Point& p : kvlog::readPoints(files))
        ++inFiles[p.tags.value(QStringLiteral("serial"))];
    for (auto it = lastSeq.begin(); it != lastSeq.end(); ++it)
        QCOMPARE(inFiles.value(it.key()), qint64(it.value().toDouble()));
}

QTEST_GUILESS_MAIN(TstLoggerSpoolFull)
#include "tst_logger_spool_full.moc"

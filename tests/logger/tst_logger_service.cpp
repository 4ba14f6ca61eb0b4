// kv4870 log as a service: SIGHUP reads the config again and a bad one keeps
// the old; under journald the lines carry their level as "<N>"; a config
// whose listening port is taken ends the run with the reason; a line's
// retries are the link's.
#include "../console/console_run.h"
#include "logger_rig.h"
#include "sim_process.h"

#include <QTemporaryDir>
#include <QtTest>

class TstLoggerService : public QObject {
    Q_OBJECT
  private slots:
    void reloadKeepsTheOldConfigWhenTheNewIsBad();
    void takenMetricsPortEndsTheRun();
    void aLinesRetriesReachItsLink_data();
    void aLinesRetriesReachItsLink();
};

namespace {
QByteArray configFor(const QString& link, const QString& files, const QString& spool) {
    return QStringLiteral(
               "[[line]]\nport = \"%1\"\n  [[line.meter]]\n  address = 15\n  period = \"200ms\"\n"
               "[files]\ndirectory = \"%2\"\n[spool]\npath = \"%3\"\n")
        .arg(link, files, spool)
        .toUtf8();
}
int pointsIn(const QString& folder) {
    return int(kvlog::readPoints(folder).size());
}
} // namespace

void TstLoggerService::reloadKeepsTheOldConfigWhenTheNewIsBad() {
    QTemporaryDir dir;
    kvtest::SimProcess sim;
    QVERIFY(sim.start());
    const QString config = dir.filePath(QStringLiteral("log.toml"));
    const QString first = dir.filePath(QStringLiteral("first"));
    const QString second = dir.filePath(QStringLiteral("second"));
    const QString spool = dir.filePath(QStringLiteral("spool"));
    QVERIFY(kvlog::writeFile(config, configFor(sim.linkPath(), first, spool)));
    QProcess log;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("JOURNAL_STREAM"), QStringLiteral("8:12345"));
    log.setProcessEnvironment(env);
    QVERIFY(kvlog::startLogger(log, config));
    QVERIFY(QTest::qWaitFor([&] { return pointsIn(first) >= 2; }, kvtest::kPatienceMs));

    // A bad config: said with its key and line, the old one goes on.
    QVERIFY(kvlog::writeFile(
        config, "[[line]]\nport = \"/dev/null\"\n  [[line.meter]]\n  address = 300\n"));
    ::kill(pid_t(log.processId()), SIGHUP);
    QByteArray err;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     err += log.readAllStandardError();
                     return err.contains("the config is kept as it was");
                 },
                 kvtest::kPatienceMs),
             err);
    QVERIFY2(err.contains("<3>" + config.toUtf8() +
                          ": line 4: line[1].meter[1].address: 300 is out of range"),
             err);
    const int before = pointsIn(first);
    QVERIFY(QTest::qWaitFor([&] { return pointsIn(first) > before + 1; }, kvtest::kPatienceMs));

    // A good one takes over: the records go to the new folder.
    QVERIFY(kvlog::writeFile(config, configFor(sim.linkPath(), second, spool)));
    ::kill(pid_t(log.processId()), SIGHUP);
    QVERIFY(QTest::qWaitFor([&] { return pointsIn(second) >= 2; }, kvtest::kPatienceMs));
    ::kill(pid_t(log.processId()), SIGTERM);
    QVERIFY(log.waitForFinished(kvtest::kPatienceMs));
    QCOMPARE(log.exitCode(), 0);
    err += log.readAllStandardError();
    QVERIFY2(err.contains("<6>config read again"), err);
    // Every line has its level and no program name or time stamp.
    for (const QByteArray& line : err.split('\n'))
        if (!line.isEmpty()) QVERIFY2(line.startsWith('<') && line.at(2) == '>', line);
    // The numbering went on across the reload.
    const auto points = kvlog::readPoints(first) + kvlog::readPoints(second);
    for (qsizetype i = 0; i < points.size(); ++i)
        QCOMPARE(points[i].fields.value(QStringLiteral("seq")), QString::number(i + 1) + u'i');
}

void TstLoggerService::takenMetricsPortEndsTheRun() {
    QTemporaryDir dir;
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
    const QString config = dir.filePath(QStringLiteral("log.toml"));
    QVERIFY(kvlog::writeFile(
        config, QStringLiteral("[[line]]\nport = \"%1\"\n  [[line.meter]]\n  address = 1\n"
                               "[prometheus]\nlisten = \"127.0.0.1:%2\"\n[spool]\npath = \"%3\"\n")
                    .arg(dir.filePath(QStringLiteral("none")))
                    .arg(taken.serverPort())
                    .arg(dir.filePath(QStringLiteral("spool")))
                    .toUtf8()));
    const kvtest::ConsoleRun r =
        kvtest::runConsole({QStringLiteral("log"), QStringLiteral("--config"), config});
    QCOMPARE(r.exitCode, 6);
    QVERIFY2(r.err.contains(QStringLiteral("prometheus.listen: 127.0.0.1:%1 cannot be bound")
                                .arg(taken.serverPort())
                                .toUtf8()),
             r.err);
}

void TstLoggerService::aLinesRetriesReachItsLink_data() {
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("attempts");
    QTest::newRow("the link's own five") << QString() << 5;
    QTest::newRow("retries = 2") << QStringLiteral("timeout = \"1s\"\nretries = 2\n") << 2;
}

// A meter at 99 that is not there: every request to it goes out as many
// times as the line's retries say, each attempt timing out; the meter at 15
// answers each first time.
void TstLoggerService::aLinesRetriesReachItsLink() {
    QFETCH(QString, settings);
    QFETCH(int, attempts);
    QTemporaryDir dir;
    kvtest::SimProcess sim;
    QVERIFY(sim.start());
    const int metricsPort = kvlog::freePort();
    QVERIFY(metricsPort > 0);
    const QString config = dir.filePath(QStringLiteral("log.toml"));
    QVERIFY(kvlog::writeFile(
        config, QStringLiteral("[[line]]\nport = \"%1\"\n%2"
                               "  [[line.meter]]\n  address = 15\n  period = \"0s\"\n"
                               "  [[line.meter]]\n  address = 99\n  period = \"0s\"\n"
                               "[prometheus]\nlisten = \"127.0.0.1:%3\"\n[spool]\npath = \"%4\"\n")
                    .arg(sim.linkPath(), settings)
                    .arg(metricsPort)
                    .arg(dir.filePath(QStringLiteral("spool")))
                    .toUtf8()));
    QProcess log;
    QVERIFY(kvlog::startLogger(log, config));
    QByteArray err;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     err += log.readAllStandardError();
                     return err.contains("the meter at address 99 does not answer");
                 },
                 kvtest::kPatienceMs),
             err);
    // The silent meter is now held off for 30 s: the counters stand still
    // but for the meter at 15's good first attempts.
    const QByteArray scraped = kvlog::scrape(metricsPort);
    const auto count = [&](const char* name) {
        const QByteArray key = QStringLiteral("\nkv4870_link_%1_total{line=\"%2\"} ")
                                   .arg(QLatin1String(name), sim.linkPath())
                                   .toUtf8();
        const qsizetype at = scraped.indexOf(key);
        return at < 0
                   ? qint64(-1)
                   : scraped.mid(at + key.size(), scraped.indexOf('\n', at + 1) - at - key.size())
                         .toLongLong();
    };
    const qint64 giveUps = count("give_ups");
    const qint64 timeouts = count("timeouts");
    QVERIFY(giveUps >= 1);
    QCOMPARE(timeouts, giveUps * attempts);
    QCOMPARE(count("attempts") - count("requests"), giveUps * (attempts - 1));
    ::kill(pid_t(log.processId()), SIGTERM);
    QVERIFY(log.waitForFinished(kvtest::kPatienceMs));
    QCOMPARE(log.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TstLoggerService)
#include "tst_logger_service.moc"

// kv4870 log end to end: two lines of simulated meters (three on one, one on
// the other, plus an address where nobody answers), into daily files and a
// Prometheus scrape; the values must be those the simulators served.
#include "logger_rig.h"
#include "patience.h"
#include "served_values.h"
#include "sim_process.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

// Qt Test runs initTestCase first, which starts both simulators and writes the configuration; the
// test itself then starts the logger and works on these shared members.
class TstLoggerLines : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void twoLinesIntoFilesAndScrape();

  private:
    // Declared first and so destroyed last, after the simulators that write their wire logs into
    // it.
    QTemporaryDir dir_;
    kvtest::SimProcess lineA_, lineB_;
    QString config_;
    int metricsPort_ = 0;
};

void TstLoggerLines::initTestCase() {
    QVERIFY(dir_.isValid());
    // The wire log records what the simulator sent; the test later checks the logger's numbers
    // against it.
    QVERIFY(lineA_.start({QStringLiteral("--addresses"), QStringLiteral("15,16,17"),
                          QStringLiteral("--wire-log"), dir_.filePath(QStringLiteral("a.log"))}));
    // The serial is given so that this meter follows the same pattern as the others: its address
    // closes the number.
    QVERIFY(lineB_.start({QStringLiteral("--address"), QStringLiteral("20"),
                          QStringLiteral("--serial"), QStringLiteral("KV4870SN00012020"),
                          QStringLiteral("--wire-log"), dir_.filePath(QStringLiteral("b.log"))}));
    metricsPort_ = kvlog::freePort();
    QVERIFY(metricsPort_ > 0);
    config_ = dir_.filePath(QStringLiteral("log.toml"));
    QFile f(config_);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Address 18 is configured, but no simulator serves it. The calls of arg() with two strings
    // fill both places at once, so a "%" in the first path is not taken for a place of the second.
    // The file is flushed when f goes out of scope, before the test starts the logger.
    f.write(QStringLiteral(
                "[[line]]\nport = \"%1\"\n"
                "  [[line.meter]]\n  address = 15\n  period = \"0s\"\n"
                "  [[line.meter]]\n  address = 16\n  name = \"feeder-2\"\n  period = \"0s\"\n"
                "  [[line.meter]]\n  address = 17\n  period = \"0s\"\n"
                "  [[line.meter]]\n  address = 18\n  period = \"0s\"\n"
                "[[line]]\nport = \"%2\"\n"
                "  [[line.meter]]\n  address = 20\n  period = \"500ms\"\n"
                "[prometheus]\nlisten = \"127.0.0.1:%3\"\n"
                "[files]\ndirectory = \"%4\"\n"
                "[spool]\npath = \"%5\"\n")
                .arg(lineA_.linkPath(), lineB_.linkPath())
                .arg(metricsPort_)
                .arg(dir_.filePath(QStringLiteral("files")), dir_.filePath(QStringLiteral("spool")))
                .toUtf8());
}

void TstLoggerLines::twoLinesIntoFilesAndScrape() {
    const QString files = dir_.filePath(QStringLiteral("files"));
    // The files are read afresh on each call, since the logger keeps adding to them while the test
    // waits.
    const auto countOf = [&](const QString& address) {
        int n = 0;
        for (const kvlog::Point& p : kvlog::readPoints(files))
            n += p.tags.value(QStringLiteral("address")) == address;
        return n;
    };
    // Address 18 is left out on purpose: waiting for it would run into the timeout.
    const auto enoughOfEach = [&](int n) {
        for (const char* a : {"15", "16", "17", "20"})
            if (countOf(QString::fromLatin1(a)) < n) return false;
        return true;
    };

    QProcess log;
    log.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QVERIFY(kvlog::startLogger(log, config_));
    // Address 18 is silent: it costs its line the link's five attempts now and
    // then, while the other three go on.
    QVERIFY2(QTest::qWaitFor([&] { return enoughOfEach(4); }, kvtest::kPatienceMs),
             "too few records");

    const QByteArray metrics = kvlog::scrape(metricsPort_);
    QVERIFY2(metrics.contains("kv4870_up{serial=\"KV4870SN00012016\",address=\"16\""), metrics);
    // The silent meter has to be listed with the value 0 instead of being left out, so that an
    // alert can see it.
    QVERIFY2(metrics.contains("address=\"18\",line=\"" + lineA_.linkPath().toUtf8() + "\"} 0"),
             metrics);
    for (const char* up : {"address=\"15\"", "address=\"17\"", "address=\"20\""}) {
        const QByteArray sample = QByteArray("kv4870_up{");
        // The search starts at the first kv4870_up sample, as the same address label may stand in
        // other metrics before it. The three characters after the closing brace are the space, the
        // value and the line end, so " 1\n" rules out a value such as 10.
        const qsizetype at = metrics.indexOf(up, metrics.indexOf(sample));
        QVERIFY2(at > 0, up);
        QCOMPARE(metrics.mid(metrics.indexOf('}', at) + 1, 3), QByteArray(" 1\n"));
    }
    QVERIFY(metrics.contains("# TYPE kv4870_kwh_plus_total counter"));
    QVERIFY(metrics.contains("kv4870_link_requests_total{line=\"" + lineB_.linkPath().toUtf8()));
    // The give-ups are looked for on the first line, where the unanswered address 18 is.
    QVERIFY(metrics.contains("kv4870_link_give_ups_total{line=\"" + lineA_.linkPath().toUtf8()));

    // Prometheus's own check of the exposition format.
    QProcess promtool;
    promtool.start(QStringLiteral("promtool"),
                   {QStringLiteral("check"), QStringLiteral("metrics")});
    if (!promtool.waitForStarted(kvtest::kPatienceMs))
        QFAIL("promtool is missing: apt-get install prometheus (scripts/install-deps.sh)");
    promtool.write(metrics);
    // promtool reads its standard input to the end; with the channel left open it would go on
    // waiting.
    promtool.closeWriteChannel();
    QVERIFY(promtool.waitForFinished(kvtest::kPatienceMs));
    QVERIFY2(promtool.exitCode() == 0,
             promtool.readAllStandardOutput() + promtool.readAllStandardError());

    // A real Prometheus scrapes the endpoint and has every meter's samples.
    const int promPort = kvlog::freePort();
    QVERIFY(promPort > 0);
    // Prometheus scrapes once a minute by default; one second keeps the wait below short.
    QVERIFY(kvlog::writeFile(dir_.filePath(QStringLiteral("prometheus.yml")),
                             QStringLiteral("global:\n  scrape_interval: 1s\nscrape_configs:\n"
                                            "  - job_name: kv4870\n    static_configs:\n"
                                            "      - targets: ['127.0.0.1:%1']\n")
                                 .arg(metricsPort_)
                                 .toUtf8()));
    kvlog::ServerProcess prometheus;
    const QString why = prometheus.start(
        QStringLiteral("prometheus"),
        {QStringLiteral("--config.file=") + dir_.filePath(QStringLiteral("prometheus.yml")),
         QStringLiteral("--storage.tsdb.path=") + dir_.filePath(QStringLiteral("tsdb")),
         QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(promPort)},
        QStringLiteral("prometheus"));
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QByteArray answer;
    // One instant query per attempt. The answer is kept outside the lambda so that a failure can
    // print it. One meter of each line is looked for, which shows that both lines reach
    // Prometheus.
    const auto scraped = [&] {
        QNetworkAccessManager nam;
        QNetworkReply* reply = nam.get(QNetworkRequest(QUrl(
            QStringLiteral("http://127.0.0.1:%1/api/v1/query?query=kv4870_up").arg(promPort))));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Bounds a single attempt at ten seconds; a query still open then gives an empty answer,
        // and qWaitFor asks again.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        answer = reply->isFinished() ? reply->readAll() : QByteArray();
        reply->deleteLater();
        return answer.contains("\"serial\":\"KV4870SN00012017\"") &&
               answer.contains("\"serial\":\"KV4870SN00012020\"");
    };
    QVERIFY2(QTest::qWaitFor(scraped, kvtest::kPatienceMs), answer + prometheus.output());
    prometheus.stop();

    // The second line's device goes away: its meter is down, the first line's are not.
    const auto upOf = [](const QByteArray& text, const QByteArray& address) {
        const qsizetype at =
            text.indexOf("address=\"" + address + "\"", text.indexOf("kv4870_up{"));
        return at < 0 ? QByteArray() : text.mid(text.indexOf('}', at) + 1, 3);
    };
    lineB_.stop();
    QVERIFY2(QTest::qWaitFor([&] { return upOf(kvlog::scrape(metricsPort_), "20") == " 0\n"; },
                             kvtest::kPatienceMs),
             "the meter of the vanished line is still up");
    QCOMPARE(upOf(kvlog::scrape(metricsPort_), "15"), QByteArray(" 1\n"));
    // The device comes back: the line is opened again and its meter is up.
    QVERIFY(lineB_.start({QStringLiteral("--address"), QStringLiteral("20"),
                          QStringLiteral("--serial"), QStringLiteral("KV4870SN00012020"),
                          QStringLiteral("--wire-log"), dir_.filePath(QStringLiteral("b2.log"))}));
    QVERIFY2(QTest::qWaitFor([&] { return upOf(kvlog::scrape(metricsPort_), "20") == " 1\n"; },
                             kvtest::kPatienceMs),
             "the line was not opened again");

    ::kill(pid_t(log.processId()), SIGTERM);
    QVERIFY(log.waitForFinished(kvtest::kPatienceMs));
    QCOMPARE(log.exitStatus(), QProcess::NormalExit);
    QCOMPARE(log.exitCode(), 0);

    // Every record's serial is its meter's, its seq counts up by one, and its
    // numbers are ones that meter served.
    const QList<kvlog::Point> points = kvlog::readPoints(files);
    const kvtest::WireLog wireA = kvtest::readWireLog(dir_.filePath(QStringLiteral("a.log")));
    kvtest::WireLog wireB = kvtest::readWireLog(dir_.filePath(QStringLiteral("b.log")));
    // The meter at address 20 was served by two simulator runs; a value from either is a valid
    // one.
    for (const kvtest::WireFrame& f :
         kvtest::readWireLog(dir_.filePath(QStringLiteral("b2.log"))).frames)
        wireB.frames.push_back(f);
    QMap<QString, int> lastSeq;
    for (const kvlog::Point& p : points) {
        const QString address = p.tags.value(QStringLiteral("address"));
        QVERIFY2(address != QStringLiteral("18"), "a record of the silent meter");
        const QString serial = p.tags.value(QStringLiteral("serial"));
        // Adding 1000 and dropping the first digit pads the address to three places: 16 becomes
        // 1016, then "016", giving KV4870SN00012016. Address 15 has the simulator's own default
        // serial and does not follow the pattern.
        QCOMPARE(serial, address == QStringLiteral("15")
                             ? QStringLiteral("KV4870SN00012345")
                             : QStringLiteral("KV4870SN00012") +
                                   QString::number(address.toInt() + 1000).mid(1));
        const int seq = p.fields.value(QStringLiteral("seq")).chopped(1).toInt();
        // Each serial counts by itself from 1. A lost, repeated or reordered record breaks the
        // step, and the second line's outage must not leave a gap either.
        QCOMPARE(seq, lastSeq.value(serial, 0) + 1);
        lastSeq[serial] = seq;
        const QSet<QString> blocks = kvtest::servedMeasurements(
            address == QStringLiteral("20") ? wireB : wireA, quint8(address.toInt()), u'.');
        for (const char* key : {"voltage_n_a", "current_b", "kw_total"}) {
            bool ok = false;
            // The ok flag is needed because a missing field would convert to 0, a number that a
            // meter could well have served.
            const double v = p.fields.value(QString::fromLatin1(key)).toDouble(&ok);
            QVERIFY2(ok, key);
            QVERIFY2(kvlog::served(blocks, v),
                     qPrintable(QStringLiteral("%1 %2 of meter %3 was not served")
                                    .arg(QString::fromLatin1(key))
                                    .arg(v)
                                    .arg(address)));
        }
    }
    // Four serials: addresses 15, 16, 17 and 20.
    QCOMPARE(lastSeq.size(), 4);

    // A second run goes on counting where the first stopped.
    QProcess again;
    again.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QVERIFY(kvlog::startLogger(again, config_));
    const qsizetype before = points.size();
    // At least five new records, so that the second run has something to compare.
    QVERIFY(QTest::qWaitFor([&] { return kvlog::readPoints(files).size() > before + 4; },
                            kvtest::kPatienceMs));
    ::kill(pid_t(again.processId()), SIGTERM);
    QVERIFY(again.waitForFinished(kvtest::kPatienceMs));
    const QList<kvlog::Point> after = kvlog::readPoints(files);
    QSet<QString> checked;
    // The records of the first run come first in the list, so those from index "before" on belong
    // to the second.
    for (qsizetype i = before; i < after.size(); ++i) {
        const QString serial = after[i].tags.value(QStringLiteral("serial"));
        const int seq = after[i].fields.value(QStringLiteral("seq")).chopped(1).toInt();
        // Just the first new record of each meter matters: if a meter stopped at 12, its next must
        // be 13. Starting again at 1 would fail here.
        if (checked.contains(serial)) continue;
        checked.insert(serial);
        QCOMPARE(seq, lastSeq.value(serial) + 1);
    }
    // Without this the loop could pass without having compared anything.
    QVERIFY(!checked.isEmpty());
}

QTEST_GUILESS_MAIN(TstLoggerLines)
#include "tst_logger_lines.moc"

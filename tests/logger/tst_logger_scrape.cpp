// Scrapers that never finish their request or never read the answer: the
// endpoint goes on answering others, and polling, the files and InfluxDB go
// on; one that reads nothing for 30 s is cut off and said; the logger stops
// cleanly with the others still connected.
#include "fake_influx.h"
#include "logger_rig.h"
#include "sim_process.h"

#include <QTemporaryDir>
#include <QtTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A TCP connection to the endpoint that sends `request` and never reads:
// a receive buffer of a few kB, so that the answer backs up into the logger.
class StalledClient {
  public:
    StalledClient(int port, const QByteArray& request) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return;
        const int small = 2048;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(quint16(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
              ::send(fd_, request.constData(), std::size_t(request.size()), MSG_NOSIGNAL) ==
                  request.size();
    }
    ~StalledClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    StalledClient(const StalledClient&) = delete;
    StalledClient& operator=(const StalledClient&) = delete;
    bool ok() const { return ok_; }

  private:
    int fd_ = -1;
    bool ok_ = false;
};

} // namespace

class TstLoggerScrape : public QObject {
    Q_OBJECT
  private slots:
    void slowScrapesStallNothing();
};

void TstLoggerScrape::slowScrapesStallNothing() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    kvlog::FakeInflux db(0, {});
    db.takeWrites();
    QVERIFY(db.listen());
    kvtest::SimProcess sim;
    QVERIFY(sim.start({QStringLiteral("--addresses"), QStringLiteral("15,16")}));
    const int metricsPort = kvlog::freePort();
    QVERIFY(metricsPort > 0 && metricsPort != db.port());
    const QString files = dir.filePath(QStringLiteral("files"));
    const QString config = dir.filePath(QStringLiteral("log.toml"));
    QVERIFY(kvlog::writeFile(
        config, kvlog::twoMetersIntoInflux(sim.linkPath(), db.port(), 1, metricsPort, files,
                                           dir.filePath(QStringLiteral("spool")))));
    QProcess log;
    QVERIFY(kvlog::startLogger(log, config));
    QVERIFY(QTest::qWaitFor([&] { return kvlog::scrape(metricsPort).contains("kv4870_up{"); },
                            kvtest::kPatienceMs));

    // Half never end their request; half ask again and again on one
    // connection (keep-alive) and read none of the answers.
    std::vector<std::unique_ptr<StalledClient>> stalled;
    QByteArray many;
    for (int i = 0; i < 200; ++i)
        many += "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    for (int i = 0; i < 8; ++i) {
        stalled.push_back(std::make_unique<StalledClient>(
            metricsPort, "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: te"));
        stalled.push_back(std::make_unique<StalledClient>(metricsPort, many));
        QVERIFY(stalled[stalled.size() - 2]->ok() && stalled.back()->ok());
    }
    const qsizetype filesBefore = kvlog::readPoints(files).size();
    const qsizetype dbBefore = db.points().size();
    // The others go on: new records in the files and the database, and
    // scrapes that show them.
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     return kvlog::readPoints(files).size() >= filesBefore + 6 &&
                            db.points().size() >= dbBefore + 6;
                 },
                 kvtest::kPatienceMs),
             qPrintable(QStringLiteral("files %1 -> %2, database %3 -> %4")
                            .arg(filesBefore)
                            .arg(kvlog::readPoints(files).size())
                            .arg(dbBefore)
                            .arg(db.points().size())));
    for (int i = 0; i < 3; ++i) {
        const QByteArray m = kvlog::scrape(metricsPort);
        QVERIFY2(m.contains("kv4870_up{") && m.contains("kv4870_link_requests_total{"), m);
    }
    // The last scrape's count of requests is at least the files' records
    // (nine reads a pass): its numbers are the latest, not a stalled copy.
    const double requests = kvlog::metric(
        metricsPort,
        QStringLiteral("kv4870_link_requests_total{line=\"%1\"}").arg(sim.linkPath()).toUtf8());
    QVERIFY2(requests >= 9.0 * double(filesBefore + 6), qPrintable(QString::number(requests)));

    // Each client that reads none of its answers is cut off after 30 s, and said.
    QByteArray err;
    const QByteArray cut = "prometheus: the scraper at 127.0.0.1:";
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     err += log.readAllStandardError();
                     return err.count(cut) >= 8;
                 },
                 kvtest::kPatienceMs),
             err);
    const qsizetype at = err.indexOf(cut);
    const QByteArray said = err.mid(at, err.indexOf('\n', at) - at);
    QVERIFY2(said.contains(" kB of answers unread for 3") &&
                 said.endsWith("s; its connection is closed"),
             said);
    QCOMPARE(err.count(cut), 8); // not those that never ended their request

    // SIGTERM with the other stalled clients still there: a clean end.
    ::kill(pid_t(log.processId()), SIGTERM);
    QVERIFY(
        QTest::qWaitFor([&] { return log.state() == QProcess::NotRunning; }, kvtest::kPatienceMs));
    QCOMPARE(log.exitStatus(), QProcess::NormalExit);
    QCOMPARE(log.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TstLoggerScrape)
#include "tst_logger_scrape.moc"

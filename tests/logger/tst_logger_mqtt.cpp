// kv4870 log into a real mosquitto on the loopback: three simulated meters of
// one line; the states carry the meters' served values; the broker stopped for
// 30 s and started again loses no record and keeps each meter's order.
#include "logger_rig.h"
#include "served_values.h"
#include "sim_process.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

using kvlog::State;
using kvlog::statesIn;

// Both tests start a mosquitto and a logger of their own. The first follows the record numbers
// through an outage of the broker, the second has a broker that turns the login down.
class TstLoggerMqtt : public QObject {
    Q_OBJECT
  private slots:
    void brokerAwayAndBackLosesNothing();
    void refusedLoginIsSaidAndPollingGoesOn();
};

void TstLoggerMqtt::brokerAwayAndBackLosesNothing() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    kvtest::SimProcess sim;
    QVERIFY(sim.start({QStringLiteral("--addresses"), QStringLiteral("15,16,17"),
                       QStringLiteral("--wire-log"), dir.filePath(QStringLiteral("wire.log"))}));
    const int brokerPort = kvlog::freePort();
    const int metricsPort = kvlog::freePort();
    // Both ports are chosen before anything listens on them, so the second call could return the
    // first one's number.
    QVERIFY(brokerPort > 0 && metricsPort > 0 && brokerPort != metricsPort);
    // Persistence keeps the test subscriber's session (and its queued
    // messages) across the broker's restart.
    QVERIFY(kvlog::writeFile(dir.filePath(QStringLiteral("mosquitto.conf")),
                             // Run as root, mosquitto would switch to its own user, which
                             // cannot write the temporary folder.
                             QByteArray(::geteuid() == 0 ? "user root\n" : "") +
                                 QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\n"
                                                "persistence true\npersistence_location %2/\n")
                                     .arg(brokerPort)
                                     .arg(dir.path())
                                     .toUtf8()));
    const QStringList brokerArgs{QStringLiteral("-c"),
                                 dir.filePath(QStringLiteral("mosquitto.conf"))};
    // "-c" with the fixed client id makes the session a lasting one: the broker queues messages
    // for it while no subscriber runs. QoS 1 is needed for that queueing. "-v" prints the topic
    // before each payload, which the parsing below depends on.
    const QStringList subArgs{QStringLiteral("-h"),         QStringLiteral("127.0.0.1"),
                              QStringLiteral("-p"),         QString::number(brokerPort),
                              QStringLiteral("-c"),         QStringLiteral("-i"),
                              QStringLiteral("kvtest-sub"), QStringLiteral("-q"),
                              QStringLiteral("1"),          QStringLiteral("-v"),
                              QStringLiteral("-t"),         QStringLiteral("kv4870/#"),
                              QStringLiteral("-t"),         QStringLiteral("homeassistant/#")};
    auto broker = std::make_unique<kvlog::ServerProcess>();
    QString why =
        broker->start(QStringLiteral("mosquitto"), brokerArgs, QStringLiteral("mosquitto"));
    QVERIFY2(why.isEmpty(), qPrintable(why));
    // The subscriber and the logger are started once the broker's port answers; a started process
    // alone does not show that.
    QVERIFY(QTest::qWaitFor([&] { return kvlog::answers(brokerPort); }, kvtest::kPatienceMs));
    // The subscriber comes before the logger, so that it sees each meter's numbers from 1 on.
    auto sub = std::make_unique<kvlog::ServerProcess>();
    why = sub->start(QStringLiteral("mosquitto_sub"), subArgs, QStringLiteral("mosquitto-clients"));
    QVERIFY2(why.isEmpty(), qPrintable(why));

    const QString config = dir.filePath(QStringLiteral("log.toml"));
    // The metrics endpoint is there for the test to read the spool's backlog, and home_assistant
    // turns on the discovery messages checked below.
    QVERIFY(kvlog::writeFile(
        config, QStringLiteral("[[line]]\nport = \"%1\"\n"
                               "  [[line.meter]]\n  address = 15\n  period = \"0s\"\n"
                               "  [[line.meter]]\n  address = 16\n  period = \"0s\"\n"
                               "  [[line.meter]]\n  address = 17\n  period = \"0s\"\n"
                               "[mqtt]\nurl = \"mqtt://127.0.0.1:%2\"\nhome_assistant = true\n"
                               "[prometheus]\nlisten = \"127.0.0.1:%3\"\n"
                               "[spool]\npath = \"%4\"\n")
                    .arg(sim.linkPath())
                    .arg(brokerPort)
                    .arg(metricsPort)
                    .arg(dir.filePath(QStringLiteral("spool")))
                    .toUtf8()));
    QProcess log;
    log.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QVERIFY(kvlog::startLogger(log, config));

    QByteArray first;
    // All three meters must have sent n states. A meter not seen yet counts as 0, so one fast
    // meter cannot make up for a silent one.
    const auto eachHas = [](const QList<State>& states, int n) {
        QMap<int, int> count;
        for (const State& s : states)
            ++count[s.address];
        return count.value(15) >= n && count.value(16) >= n && count.value(17) >= n;
    };
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     // A read may end in the middle of a line, so the raw bytes are collected and
                     // parsed again as a whole each time.
                     first += sub->process().readAll();
                     return eachHas(statesIn(first), 3);
                 },
                 kvtest::kPatienceMs),
             first.right(2000));
    QVERIFY(first.contains("kv4870/logger/availability online"));
    // Home Assistant's discovery: a retained sensor a quantity, energies total_increasing.
    const auto discovery = [&](const QByteArray& key) {
        const QByteArray topic = "homeassistant/sensor/kv4870_KV4870SN00012016/" + key + "/config ";
        const qsizetype at = first.indexOf(topic);
        return at < 0
                   ? QJsonObject()
                   : QJsonDocument::fromJson(
                         first.mid(at + topic.size(), first.indexOf('\n', at) - at - topic.size()))
                         .object();
    };
    const QJsonObject voltage = discovery("voltage_n_a");
    QCOMPARE(voltage.value(QStringLiteral("device_class")).toString(), QStringLiteral("voltage"));
    QCOMPARE(voltage.value(QStringLiteral("unit_of_measurement")).toString(), QStringLiteral("V"));
    QCOMPARE(voltage.value(QStringLiteral("state_class")).toString(),
             QStringLiteral("measurement"));
    QCOMPARE(voltage.value(QStringLiteral("state_topic")).toString(),
             QStringLiteral("kv4870/KV4870SN00012016/state"));
    // An energy register grows and must not be announced as a plain measurement as the voltage is.
    const QJsonObject energy = discovery("kwh_plus");
    QCOMPARE(energy.value(QStringLiteral("device_class")).toString(), QStringLiteral("energy"));
    QCOMPARE(energy.value(QStringLiteral("state_class")).toString(),
             QStringLiteral("total_increasing"));
    // Stopped before the outage, with its session left at the broker. What the process had printed
    // but the test had not yet read is taken from output(), or those states would be missing from
    // the numbering.
    sub->stop();
    first += sub->output();

    // The broker goes for 30 s, as a restart of it or a network outage would;
    // the records wait in the spool, and the metrics say so. The logger's
    // reconnect back-off (1, 2, 4, 8, 16 s) and Paho's and the broker's own
    // timers run on the real clock in threads and a process of their own, so
    // the outage is real time too.
    constexpr qint64 kOutageMs = 30000;
    QElapsedTimer down;
    down.start();
    broker->stop();
    const auto backlog = [&] {
        return kvlog::metric(metricsPort, "kv4870_spool_backlog_records{sink=\"mqtt\"}");
    };
    // Six records waiting show that the outage has reached the spool; the value read next is the
    // mark for the growth check.
    QVERIFY2(QTest::qWaitFor([&] { return backlog() >= 6; }, kvtest::kPatienceMs), "no backlog");
    const double early = backlog();
    // The clock began when the broker was stopped, so the time spent waiting for the backlog
    // counts towards the 30 s. The extra second lets the last check fall after the limit.
    QVERIFY(QTest::qWaitFor([&] { return down.elapsed() >= kOutageMs; }, int(kOutageMs) + 1000));
    // The meters were polled all along.
    QVERIFY2(QTest::qWaitFor([&] { return backlog() > early; }, kvtest::kPatienceMs),
             "the backlog stopped growing");

    // The same configuration and folder bring back the stored session, and with it the messages
    // queued for the subscriber.
    broker = std::make_unique<kvlog::ServerProcess>();
    why = broker->start(QStringLiteral("mosquitto"), brokerArgs, QStringLiteral("mosquitto"));
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QVERIFY(QTest::qWaitFor([&] { return kvlog::answers(brokerPort); }, kvtest::kPatienceMs));
    // The same client id takes up the old session, so the messages sent since the first subscriber
    // stopped are delivered to this one.
    sub = std::make_unique<kvlog::ServerProcess>();
    why = sub->start(QStringLiteral("mosquitto_sub"), subArgs, QStringLiteral("mosquitto-clients"));
    QVERIFY2(why.isEmpty(), qPrintable(why));
    // The logger reconnects and empties its spool.
    QVERIFY2(QTest::qWaitFor([&] { return backlog() == 0; }, kvtest::kPatienceMs),
             "spool not sent");
    ::kill(pid_t(log.processId()), SIGTERM);
    QVERIFY(log.waitForFinished(kvtest::kPatienceMs));
    QCOMPARE(log.exitCode(), 0);

    // The last numbers the logger gave, from its state file.
    QFile seqFile(dir.filePath(QStringLiteral("spool/seq.json")));
    QVERIFY(seqFile.open(QIODevice::ReadOnly));
    const QJsonObject lastSeq = QJsonDocument::fromJson(seqFile.readAll()).object();
    QCOMPARE(lastSeq.size(), 3);
    QByteArray second;
    // The logger having sent everything does not mean that the subscriber has printed it. This
    // waits until the highest number seen for each serial reaches the last one given. Both outputs
    // are searched, since a meter's numbers run on from the first into the second.
    const auto allArrived = [&] {
        second += sub->process().readAll();
        QMap<QString, qint64> top;
        for (const State& s : statesIn(first + second))
            top[s.serial] = std::max(top[s.serial], s.seq);
        for (auto it = lastSeq.begin(); it != lastSeq.end(); ++it)
            if (top.value(it.key()) < qint64(it.value().toDouble())) return false;
        return true;
    };
    QVERIFY2(QTest::qWaitFor(allArrived, kvtest::kPatienceMs), second.right(2000));
    // After the logger's stop its availability topic must have said offline, so that a listener
    // does not take the last values for current ones.
    QVERIFY(second.contains("kv4870/logger/availability offline"));
    sub->stop();

    // Every number from 1 to the last, each meter's in order (QoS 1 may repeat one).
    const kvtest::WireLog wire = kvtest::readWireLog(dir.filePath(QStringLiteral("wire.log")));
    // The states are appended as they arrived, so each list shows the order of delivery that the
    // loop further down checks.
    QMap<QString, QList<qint64>> seqs;
    for (const State& s : statesIn(first + second)) {
        seqs[s.serial] << s.seq;
        // The state names the port as configured, here the simulator's link.
        QCOMPARE(s.message.value(QStringLiteral("line")).toString(), sim.linkPath());
        const double v = s.message.value(QStringLiteral("values"))
                             .toObject()
                             .value(QStringLiteral("current_a"))
                             .toObject()
                             .value(QStringLiteral("value"))
                             .toDouble();
        // A missing value would read as 0 and is judged like any other: it has to be among the
        // measurements this meter served.
        QVERIFY2(kvlog::served(kvtest::servedMeasurements(wire, quint8(s.address), u'.'), v),
                 qPrintable(QStringLiteral("current_a %1 of meter %2").arg(v).arg(s.address)));
    }
    for (auto it = lastSeq.begin(); it != lastSeq.end(); ++it) {
        const QList<qint64>& got = seqs.value(it.key());
        qint64 expected = 1;
        for (const qint64 n : got) {
            // A number may be at most the next one due. 1, 2, 2, 3 passes: the second 2 is below
            // the expected 3 and does not move it. 1, 3 fails, as 3 is above the expected 2, so a
            // gap is caught where it happens.
            QVERIFY2(n <= expected,
                     qPrintable(
                         QStringLiteral("%1: %2 after %3").arg(it.key()).arg(n).arg(expected - 1)));
            if (n == expected) ++expected;
        }
        // Catches numbers missing at the end. A meter with no states at all stays at 1 and
        // compares 0 with its last number.
        QCOMPARE(expected - 1, qint64(it.value().toDouble()));
    }
}

// A broker that refuses the logger's login: a clear log line, and the
// meters are still polled into the other sinks.
void TstLoggerMqtt::refusedLoginIsSaidAndPollingGoesOn() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    kvtest::SimProcess sim;
    // One meter with the simulator's defaults is enough here, as the test is about the sink and
    // not the line.
    QVERIFY(sim.start());
    const int brokerPort = kvlog::freePort();
    QVERIFY(brokerPort > 0);
    // Anonymous clients are turned away and the password file is named here; the file itself is
    // written before the broker starts, because mosquitto reads it at startup.
    QVERIFY(kvlog::writeFile(dir.filePath(QStringLiteral("mosquitto.conf")),
                             QByteArray(::geteuid() == 0 ? "user root\n" : "") +
                                 QStringLiteral("listener %1 127.0.0.1\nallow_anonymous false\n"
                                                "password_file %2\n")
                                     .arg(brokerPort)
                                     .arg(dir.filePath(QStringLiteral("passwords")))
                                     .toUtf8()));
    // An empty password file: nobody may log in.
    QVERIFY(kvlog::writeFile(dir.filePath(QStringLiteral("passwords")), ""));
    kvlog::ServerProcess broker;
    const QString why =
        broker.start(QStringLiteral("mosquitto"),
                     {QStringLiteral("-c"), dir.filePath(QStringLiteral("mosquitto.conf"))},
                     QStringLiteral("mosquitto"));
    QVERIFY2(why.isEmpty(), qPrintable(why));
    // The port has to answer first. Otherwise the logger could fail because nobody listens, and
    // its message would not be about the login.
    QVERIFY(QTest::qWaitFor([&] { return kvlog::answers(brokerPort); }, kvtest::kPatienceMs));
    const QString files = dir.filePath(QStringLiteral("files"));
    const QString config = dir.filePath(QStringLiteral("log.toml"));
    // The files are the second sink: their records show that polling goes on while MQTT stays out.
    QVERIFY(kvlog::writeFile(
        config,
        QStringLiteral(
            "[[line]]\nport = \"%1\"\n  [[line.meter]]\n  address = 15\n  period = \"0s\"\n"
            "[mqtt]\nurl = \"mqtt://127.0.0.1:%2\"\nuser = \"logger\"\npassword = \"wrong\"\n"
            "[files]\ndirectory = \"%3\"\n[spool]\npath = \"%4\"\n")
            .arg(sim.linkPath())
            .arg(brokerPort)
            .arg(files, dir.filePath(QStringLiteral("spool")))
            .toUtf8()));
    // The error channel is left unforwarded so that the test can read the message about the
    // refusal.
    QProcess log;
    QVERIFY(kvlog::startLogger(log, config));
    QByteArray err;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     // Collected over the rounds, because each read empties the pipe and the
                     // message may come before the third record.
                     err += log.readAllStandardError();
                     // Both conditions must hold together: the refusal was reported, and three
                     // records reached the files in spite of it.
                     return err.contains("connection refused") &&
                            kvlog::readPoints(files).size() >= 3;
                 },
                 kvtest::kPatienceMs),
             err);
    ::kill(pid_t(log.processId()), SIGTERM);
    QVERIFY(log.waitForFinished(kvtest::kPatienceMs));
    // Records that could not be delivered to the broker must not hold up the stop or turn it into
    // a failure.
    QCOMPARE(log.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TstLoggerMqtt)
#include "tst_logger_mqtt.moc"

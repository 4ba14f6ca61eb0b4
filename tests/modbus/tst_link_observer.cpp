#include "modbus/link_observer.h"

#include "fake_serial_port.h"
#include "modbus/modbus_link.h"

#include <QTest>

using kvtest::FakeSerialPort;

namespace {

// Writes every call down as one line: "sent 1 <hex>", "reply ok <hex>",
// "timeout 2 <hex>", "give up"; times in a list of their own.
struct RecordingObserver final : kv::LinkObserver {
    QStringList events;
    std::vector<std::uint32_t> times;
    void requestSent(const QByteArray& frame, int attempt, const kv::ClockReading& at) override {
        add(QStringLiteral("sent %1 %2").arg(attempt).arg(QString::fromLatin1(frame.toHex(' '))),
            at);
    }
    void replyReceived(const QByteArray& reply, kv::ReplyCheck check,
                       const kv::ClockReading& at) override {
        static const char* const names[] = {"ok", "address", "crc"};
        add(QStringLiteral("reply %1 %2")
                .arg(QLatin1String(names[static_cast<int>(check)]),
                     QString::fromLatin1(reply.toHex(' '))),
            at);
    }
    void attemptTimedOut(const QByteArray& partial, int attempt,
                         const kv::ClockReading& at) override {
        add(QStringLiteral("timeout %1 %2")
                .arg(attempt)
                .arg(QString::fromLatin1(partial.toHex(' '))),
            at);
    }
    void gaveUp(const kv::ClockReading& at) override { add(QStringLiteral("give up"), at); }
    void add(const QString& e, const kv::ClockReading& at) {
        events << e.trimmed();
        times.push_back(at.ms);
    }
};

struct Rig : kvtest::LineRig {
    RecordingObserver observer;
    int giveUps = 0;
    kv::ModbusLink link{port, clock, pump, isOnLine,
                        kv::ModbusLink::Hooks{{}, [this] { ++giveUps; }}};
    Rig() { link.setObserver(&observer); }
};

const QByteArray kRequest = kvtest::hex("0f 04 10 86 00 02"); // input 4230 x2 at address 15
QByteArray request() {
    return kvtest::withCrc(kRequest);
}

} // namespace

class TestLinkObserver : public QObject {
    Q_OBJECT
  private slots:
    void seesEveryFrameAndOutcome_data() {
        QTest::addColumn<QList<QByteArray>>("replies"); // per attempt; empty: silent
        QTest::addColumn<QStringList>("events");
        const QByteArray good = kvtest::withCrc(kvtest::hex("0f 04 04 00 01 00 02"));
        QByteArray badCrc = good;
        badCrc[8] = static_cast<char>(badCrc[8] ^ 0x55);
        const QByteArray foreign = kvtest::withCrc(kvtest::hex("10 04 04 00 01 00 02"));
        const QByteArray exception = kvtest::withCrc(kvtest::hex("0f 84 02"));
        const QString sent = QStringLiteral("sent %1 ") + QString::fromLatin1(request().toHex(' '));
        const auto hexOf = [](const QByteArray& b) { return QString::fromLatin1(b.toHex(' ')); };
        QTest::newRow("good reply")
            << QList<QByteArray>{good} << QStringList{sent.arg(1), "reply ok " + hexOf(good)};
        QTest::newRow("crc error, then good")
            << QList<QByteArray>{badCrc, good}
            << QStringList{sent.arg(1), "reply crc " + hexOf(badCrc), sent.arg(2),
                           "reply ok " + hexOf(good)};
        QTest::newRow("foreign address, then good")
            << QList<QByteArray>{foreign, good}
            << QStringList{sent.arg(1), "reply address " + hexOf(foreign), sent.arg(2),
                           "reply ok " + hexOf(good)};
        QTest::newRow("exception, then good")
            << QList<QByteArray>{exception, good}
            << QStringList{sent.arg(1), "timeout 1 " + hexOf(exception), sent.arg(2),
                           "reply ok " + hexOf(good)};
        QStringList silent;
        for (int a = 1; a <= 5; ++a)
            silent << sent.arg(a) << QStringLiteral("timeout %1").arg(a);
        QTest::newRow("silent meter") << QList<QByteArray>{} << silent + QStringList{"give up"};
    }

    void seesEveryFrameAndOutcome() {
        QFETCH(QList<QByteArray>, replies);
        QFETCH(QStringList, events);
        Rig rig;
        int n = 0;
        rig.port.responder = [&](const QByteArray&) -> std::vector<FakeSerialPort::Chunk> {
            const QByteArray r = replies.value(n++);
            if (r.isEmpty()) return {};
            return {{20, r}};
        };
        rig.link.Modbus_Read(rig.address, 4, 4230, 2);
        QCOMPARE(rig.observer.events, events);
        QCOMPARE(rig.giveUps, replies.isEmpty() ? 1 : 0);
        // The sent frames are exactly the ones on the wire, at their times.
        int k = 0;
        for (std::size_t i = 0; i < rig.observer.times.size(); ++i)
            if (rig.observer.events[static_cast<int>(i)].startsWith("sent"))
                QCOMPARE(rig.observer.times[i], rig.port.sent.at(k++).atMs);
        QCOMPARE(k, static_cast<int>(rig.port.sent.size()));
    }

    // The process is held up for 30 ms right after handing the request to
    // the driver, and the whole reply has come by then: the request keeps
    // the time it was handed over, so the reply time is the 30 ms, not 0.
    void heldUpAfterTheWriteKeepsTheRequestTime() {
        Rig rig;
        rig.port.responder = [&](const QByteArray& req) -> std::vector<FakeSerialPort::Chunk> {
            rig.clock.advance(30);
            return {{0, kvtest::readReply(req, kvtest::hex("00 01 00 02"))}};
        };
        rig.link.Modbus_Read(rig.address, 4, 4230, 2);
        QCOMPARE(rig.observer.events.size(), 2);
        QVERIFY(rig.observer.events[1].startsWith("reply ok"));
        QCOMPARE(rig.observer.times[0], rig.port.sent.at(0).atMs);
        QVERIFY2(rig.observer.times[1] - rig.observer.times[0] >= 30,
                 qPrintable(QString::number(rig.observer.times[1] - rig.observer.times[0])));
    }

    // With or without an observer the line sees the same frames at the same times.
    void observerChangesNothingOnTheWire() {
        std::vector<std::pair<std::uint32_t, QByteArray>> wire[2];
        for (int watched = 0; watched < 2; ++watched) {
            Rig rig;
            if (!watched) rig.link.setObserver(nullptr);
            int n = 0;
            rig.port.responder = [&](const QByteArray& req) -> std::vector<FakeSerialPort::Chunk> {
                if (n++ == 1) return {{5, kvtest::hex("0f 04")}}; // truncated once
                return {{7, kvtest::readReply(req, kvtest::hex("00 01 00 02"))}};
            };
            for (int i = 0; i < 3; ++i)
                rig.link.Modbus_Read(rig.address, 4, 4230, 2);
            for (const auto& s : rig.port.sent)
                wire[watched].emplace_back(s.atMs, s.frame);
        }
        QCOMPARE(wire[1], wire[0]);
    }
};

QTEST_APPLESS_MAIN(TestLinkObserver)
#include "tst_link_observer.moc"

// The link under limits of its own (the meter search's): a single attempt and
// a time-out that follows the line instead of the window's 200 polls.
#include "fake_serial_port.h"
#include "modbus/modbus_link.h"

#include <QTest>

using kvtest::FakeSerialPort;

namespace {

constexpr std::uint32_t kByteUs = 1000; // a slow line: one byte per ms
constexpr std::uint32_t kAllowanceMs = 50;

// Counts what the link tells its observer.
struct Watch final : kv::LinkObserver {
    void requestSent(const QByteArray&, int attempt, const kv::ClockReading& at) override {
        attempts.push_back(attempt);
        sentAt = at.ms;
    }
    void replyReceived(const QByteArray&, kv::ReplyCheck, const kv::ClockReading& at) override {
        replyAt = at.ms;
    }
    void attemptTimedOut(const QByteArray& p, int, const kv::ClockReading& at) override {
        partial = p;
        timedOutAt = at.ms;
    }
    void gaveUp(const kv::ClockReading&) override { ++giveUps; }
    std::vector<int> attempts;
    std::uint32_t sentAt = 0, replyAt = 0, timedOutAt = 0;
    QByteArray partial;
    int giveUps = 0;
};

QByteArray registers(int qty) {
    return QByteArray(2 * qty, '\x41');
}

} // namespace

class TestLinkLimits : public QObject {
    Q_OBJECT
  private slots:
    void timeOutFollowsTheLine_data();
    void timeOutFollowsTheLine();
    void attemptsAreALimit();
    void cancelEndsTheWait();
};

void TestLinkLimits::timeOutFollowsTheLine_data() {
    QTest::addColumn<int>("firstByteMs"); // after the request went out; -1: never
    QTest::addColumn<bool>("answered");
    QTest::addColumn<int>("endMs"); // when the attempt ended, after the request

    // The request's 8 bytes take 8 ms, then 50 ms allowance: over at 58 ms.
    QTest::newRow("silent") << -1 << false << 58;
    QTest::newRow("reply in time") << 20 << true << 20 + 44;
    // A reply that begins just before the end gets the time its other 44 bytes take.
    QTest::newRow("begins at the last moment") << 57 << true << 57 + 44;
    QTest::newRow("begins too late") << 60 << false << 58;
}

void TestLinkLimits::timeOutFollowsTheLine() {
    QFETCH(int, firstByteMs);
    QFETCH(bool, answered);
    QFETCH(int, endMs);
    kvtest::LineRig rig;
    rig.pump.processQtEvents = false;
    rig.port.byteUs = kByteUs;
    rig.port.signalsArrival = true;
    Watch watch;
    int giveUpHooks = 0;
    kv::ModbusLink link{rig.port,
                        rig.clock,
                        rig.pump,
                        rig.isOnLine,
                        {{}, [&] { ++giveUpHooks; }},
                        {1, kv::ModbusLink::kMaxPolls, kAllowanceMs * 1000}};
    link.setObserver(&watch);
    rig.port.responder = [&](const QByteArray& req) -> std::vector<FakeSerialPort::Chunk> {
        if (firstByteMs < 0) return {};
        const QByteArray reply = kvtest::readReply(req, registers(20));
        // The first byte, then the rest at the line's rate.
        return {{std::uint32_t(firstByteMs), reply.left(1)},
                {std::uint32_t(firstByteMs) + 44, reply.mid(1)}};
    };
    const std::optional<QByteArray> data = link.Modbus_Read(rig.address, 4, 4096, 20);

    QCOMPARE(rig.port.sent.size(), std::size_t(1));
    QCOMPARE(watch.attempts, std::vector<int>{1});
    QCOMPARE(data.value_or(QByteArray()).size(), answered ? 40 : 0);
    QCOMPARE(watch.giveUps, answered ? 0 : 1);
    QCOMPARE(giveUpHooks, answered ? 0 : 1);
    const std::uint32_t end = answered ? watch.replyAt : watch.timedOutAt;
    // The virtual clock moves in whole ms; the look after the end may be 1 ms late.
    QVERIFY2(end - watch.sentAt >= std::uint32_t(endMs) &&
                 end - watch.sentAt <= std::uint32_t(endMs) + 1,
             qPrintable(QString::number(end - watch.sentAt)));
}

void TestLinkLimits::attemptsAreALimit() {
    // Two attempts of the window's own kind (polls), to a silent meter.
    kvtest::LineRig rig;
    rig.pump.processQtEvents = false;
    kv::ModbusLink link{rig.port, rig.clock, rig.pump, rig.isOnLine, {}, {2, 3, 0}};
    const std::optional<QByteArray> data = link.Modbus_Read(rig.address, 4, 4096, 20);
    QCOMPARE(rig.port.sent.size(), std::size_t(2));
    QVERIFY(!link.Comm_OK);
    // Each attempt gave up after 3 waits of a little over 10 ms, not 200.
    const std::uint32_t between = rig.port.sent[1].atMs - rig.port.sent[0].atMs;
    QVERIFY2(between >= 30 && between < 60, qPrintable(QString::number(between)));
}

void TestLinkLimits::cancelEndsTheWait() {
    kvtest::LineRig rig;
    rig.pump.processQtEvents = false;
    rig.port.byteUs = kByteUs;
    kv::ModbusLink link{rig.port, rig.clock, rig.pump, rig.isOnLine, {}, {1, 200, 500'000}};
    const std::uint32_t start = rig.clock.now;
    rig.pump.onPump = [&] {
        if (rig.clock.now - start >= 20) rig.isOnLine = false;
    };
    const std::optional<QByteArray> data = link.Modbus_Read(rig.address, 4, 4096, 20);
    QCOMPARE(rig.port.sent.size(), std::size_t(1));
    QVERIFY2(rig.clock.now - start < 40, qPrintable(QString::number(rig.clock.now - start)));
}

QTEST_GUILESS_MAIN(TestLinkLimits)
#include "tst_link_limits.moc"

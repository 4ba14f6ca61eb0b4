// The link's waits on a line that behaves like one: the looks it sleeps
// through change nothing on the wire, and a microsecond clock ends waits as
// soon as their time is over.
#include "fake_serial_port.h"
#include "modbus/modbus_link.h"

#include <QTest>

using kvtest::FakeSerialPort;

namespace {

constexpr std::uint32_t kByteUs = 521; // one byte at 19200 8N1, rounded up

QByteArray registers(int qty) {
    QByteArray data;
    for (int r = 0; r < qty; ++r) {
        data.append(char(r >> 8));
        data.append(char(r * 7));
    }
    return data;
}

// A reply whose bytes arrive at the line's rate from `firstMs` after the
// request, handed on in pieces every `everyMs` (as a USB adapter does).
std::vector<FakeSerialPort::Chunk> paced(const QByteArray& reply, std::uint32_t firstMs,
                                         std::uint32_t everyMs) {
    std::vector<FakeSerialPort::Chunk> chunks;
    const std::uint32_t endMs = firstMs + (reply.size() * kByteUs + 999) / 1000;
    qsizetype sent = 0;
    for (std::uint32_t t = firstMs + everyMs;; t += everyMs) {
        const std::uint32_t at = std::min(t, endMs);
        const qsizetype upTo =
            at == endMs ? reply.size()
                        : std::min<qsizetype>(reply.size(), (at - firstMs) * 1000 / kByteUs);
        if (upTo > sent) chunks.push_back({at, reply.mid(sent, upTo - sent)});
        sent = upTo;
        if (at == endMs) return chunks;
    }
}

enum class Meter { InPieces, Adapter, Late, SilentOnce, Silent, CorruptOnce, Short };

// One run of two reads and a write against a scripted meter.
struct Outcome {
    std::vector<std::pair<std::uint32_t, QByteArray>> sent;
    std::uint32_t lastRx = 0;
    QByteArray rx;
    QStringList status;
    int giveUps = 0;
    bool commOk = false;
    int pumpCalls = 0;
};

Outcome run(Meter meter, bool likeALine, std::uint32_t first = 9, std::uint32_t every = 16) {
    kvtest::LineRig rig;
    rig.pump.processQtEvents = false;
    if (likeALine) {
        rig.port.byteUs = kByteUs;
        rig.port.signalsArrival = true;
    }
    Outcome out;
    kv::ModbusLink link{rig.port, rig.clock, rig.pump, rig.isOnLine,
                        kv::ModbusLink::Hooks{[&](const QString& s) { out.status << s; },
                                              [&] {
                                                  ++out.giveUps;
                                                  rig.isOnLine = false;
                                              }}};
    int requests = 0;
    rig.port.responder = [&](const QByteArray& req) -> std::vector<FakeSerialPort::Chunk> {
        ++requests;
        const int qty = (std::uint8_t(req[4]) << 8) | std::uint8_t(req[5]);
        QByteArray reply =
            req[1] == 16 ? kvtest::writeReply(req) : kvtest::readReply(req, registers(qty));
        switch (meter) {
        case Meter::InPieces:
            return paced(reply, first, 1);
        case Meter::Adapter:
            return paced(reply, first, every);
        case Meter::Late:
            return paced(reply, 700, 4);
        case Meter::SilentOnce:
            if (requests == 1) return {};
            return paced(reply, first, 1);
        case Meter::Silent:
            return {};
        case Meter::CorruptOnce:
            if (requests == 1) reply[reply.size() - 1] = char(reply.back() ^ 0x55);
            return paced(reply, first, 2);
        case Meter::Short:
            return paced(reply.left(reply.size() - 3), first, 3);
        }
        return {};
    };
    for (const auto& [fc, start, quantity] : {std::tuple{3, 0x1000, 100}, {4, 0x1080, 5}}) {
        if (!link.Comm_OK) break;
        if (const auto data = link.Modbus_Read(rig.address, std::uint8_t(fc), std::uint16_t(start),
                                               std::uint16_t(quantity)))
            out.rx += *data;
    }
    const std::uint16_t value[] = {100};
    if (link.Comm_OK) link.Modbus_Write(rig.address, 4130, 1, value);
    for (const auto& s : rig.port.sent)
        out.sent.emplace_back(s.atMs, s.frame);
    out.lastRx = link.lastRxTime();
    out.commOk = link.Comm_OK;
    out.pumpCalls = rig.pump.calls;
    return out;
}

// A clock that counts microseconds, moved only by its pump.
struct FineClock final : kv::Clock {
    std::uint64_t us = 5'000'123;
    std::uint32_t nowMs() override { return static_cast<std::uint32_t>(us / 1000); }
    kv::ClockReading now() override { return {nowMs(), static_cast<std::uint32_t>(us % 1000)}; }
    bool countsMicroseconds() const override { return true; }
};
struct FinePump final : kv::EventPump {
    explicit FinePump(FineClock& c) : clock(c) {}
    void runPending(std::uint32_t ms) override { runPendingUs(ms * 1000); }
    void runPendingUs(std::uint32_t us) override { clock.us += std::max<std::uint32_t>(1, us); }
    FineClock& clock;
};

} // namespace

class TestLinkWaits : public QObject {
    Q_OBJECT
  private slots:
    void sleepingThroughLooksChangesNothingOnTheWire_data();
    void sleepingThroughLooksChangesNothingOnTheWire();
    void aSilentMeterIsWaitedOutInAFewSleeps();
    void microsecondClockEndsWaitsOnTime();
};

void TestLinkWaits::sleepingThroughLooksChangesNothingOnTheWire_data() {
    // first: when the reply's first byte arrives after the request; every:
    // how often an adapter hands on what it has received
    QTest::addColumn<int>("meter");
    QTest::addColumn<std::uint32_t>("first");
    QTest::addColumn<std::uint32_t>("every");
    QTest::newRow("reply byte by byte") << int(Meter::InPieces) << 9u << 1u;
    for (std::uint32_t every : {4u, 8u, 12u, 16u})
        for (std::uint32_t first : {5u, 9u, 12u, 16u, 20u, 27u})
            QTest::addRow("reply in %u ms pieces, first byte at %u ms", every, first)
                << int(Meter::Adapter) << first << every;
    QTest::newRow("reply 700 ms late") << int(Meter::Late) << 9u << 16u;
    QTest::newRow("silent once, then answers") << int(Meter::SilentOnce) << 9u << 16u;
    QTest::newRow("silent: gives up") << int(Meter::Silent) << 9u << 16u;
    QTest::newRow("CRC error once") << int(Meter::CorruptOnce) << 9u << 16u;
    QTest::newRow("reply 3 bytes short") << int(Meter::Short) << 9u << 16u;
}

void TestLinkWaits::sleepingThroughLooksChangesNothingOnTheWire() {
    QFETCH(int, meter);
    QFETCH(std::uint32_t, first);
    QFETCH(std::uint32_t, every);
    const Outcome plain = run(Meter(meter), false, first, every);
    const Outcome line = run(Meter(meter), true, first, every);
    QVERIFY(!plain.sent.empty());
    QCOMPARE(line.sent, plain.sent); // the same frames at the same times
    QCOMPARE(line.lastRx, plain.lastRx);
    QCOMPARE(line.rx, plain.rx);
    QCOMPARE(line.status, plain.status);
    QCOMPARE(line.giveUps, plain.giveUps);
    QCOMPARE(line.commOk, plain.commOk);
    QVERIFY2(
        line.pumpCalls < plain.pumpCalls,
        qPrintable(
            QStringLiteral("%1 sleeps, plain waits %2").arg(line.pumpCalls).arg(plain.pumpCalls)));
}

void TestLinkWaits::aSilentMeterIsWaitedOutInAFewSleeps() {
    const Outcome plain = run(Meter::Silent, false);
    const Outcome line = run(Meter::Silent, true);
    QCOMPARE(line.sent.size(), std::size_t{5});
    QCOMPARE(line.giveUps, 1);
    // Five attempts of 200 looks each: the plain waits wake for every look.
    QVERIFY(plain.pumpCalls >= 5 * 200);
    QVERIFY2(line.pumpCalls <= 5 * 4, qPrintable(QString::number(line.pumpCalls)));
}

void TestLinkWaits::microsecondClockEndsWaitsOnTime() {
    FineClock clock;
    FinePump pump{clock};
    FakeSerialPort port{clock};
    port.setPortOpen(true);
    bool onLine = true;
    const std::uint16_t address = 15;
    kv::ModbusLink link{port, clock, pump, onLine, {}};
    std::vector<std::uint64_t> sentUs;
    bool answer = true;
    port.responder = [&](const QByteArray& req) -> std::vector<FakeSerialPort::Chunk> {
        sentUs.push_back(clock.us);
        if (!answer) return {};
        return {{25, kvtest::readReply(req, registers(1))}}; // complete 25 ms after
    };
    link.Modbus_Read(address, 3, 0x1000, 1);
    QVERIFY(link.Comm_OK);
    // Looks right after sending and after waits of 10.001 ms: the reply,
    // complete at 25 ms, is taken at the third look, 30.003 ms after sending.
    const std::uint64_t takenUs = sentUs[0] + 30003;
    QCOMPARE(link.lastRxTime(), static_cast<std::uint32_t>(takenUs / 1000));

    answer = false;
    link.Modbus_Read(address, 3, 0x1000, 1);
    QCOMPARE(sentUs.size(), std::size_t{1 + 5});
    // At least 12 ms of silence after the reception, and not a whole
    // millisecond more.
    QVERIFY(sentUs[1] > takenUs + 12000);
    QVERIFY(sentUs[1] < takenUs + 12000 + 50);
    // An unanswered attempt: 200 waits of 10.001 ms.
    QVERIFY(sentUs[2] - sentUs[1] >= 200 * 10001);
    QVERIFY(sentUs[2] - sentUs[1] < 200 * 10001 + 100);
}

QTEST_GUILESS_MAIN(TestLinkWaits)
#include "tst_link_waits.moc"

/*
 * Runs a ModbusLink on a fake port with a virtual clock and checks what it reports to its
 * observer. A test sets the port's responder, makes a read or write, and the link sends, waits and
 * retries while the recorder turns the callbacks into text lines. Those lines are compared with
 * the expected sequence, and their times with the frames the port saw. The responder and the pump
 * hook must be in place before the call, because the whole exchange happens inside it.
 */
#include "modbus/link_observer.h"

#include "fake_serial_port.h"
#include "modbus/modbus_link.h"

#include <QTest>

using kvtest::FakeSerialPort;

namespace {

// Writes every call down as one line: "sent 1 <hex>", "reply ok <hex>",
// "timeout 2 <hex>", "give up"; times in a list of their own.
struct RecordingObserver final : kv::LinkObserver {
    // Filled together in add(), so events[i] happened at times[i]; the tests rely on the two
    // staying in step.
    QStringList events;
    std::vector<std::uint32_t> times;
    void requestSent(const QByteArray& frame, int attempt, const kv::ClockReading& at) override {
        add(QStringLiteral("sent %1 %2").arg(attempt).arg(QString::fromLatin1(frame.toHex(' '))),
            at);
    }
    void replyReceived(const QByteArray& reply, kv::ReplyCheck check,
                       const kv::ClockReading& at) override {
        // Indexed by the value of ReplyCheck, so the order must match the enumerators, and a new
        // enumerator needs a name here.
        static const char* const names[] = {"ok", "address", "crc", "bad"};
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
        // A time-out with nothing received formats as "timeout 1 " with a trailing space. Trimming
        // makes it "timeout 1", the form the silent rows expect.
        events << e.trimmed();
        times.push_back(at.ms);
    }
};

// The link is declared last, so the observer and the counter exist before it and outlive it. It
// keeps the address of the observer, and its give-up hook captures this, so a Rig has to stay
// where it was constructed.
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
        // Index 8 is the last of the nine bytes, the second CRC byte. The XOR with a nonzero value
        // is certain to change it, and the address and data stay valid.
        badCrc[8] = static_cast<char>(badCrc[8] ^ 0x55);
        const QByteArray foreign = kvtest::withCrc(kvtest::hex("10 04 04 00 01 00 02"));
        // Five bytes where the read expects nine, so the attempt waits on and ends as a time-out,
        // with the exception reply handed over as the partial bytes.
        const QByteArray exception = kvtest::withCrc(kvtest::hex("0f 84 02"));
        // %1 stays open for the attempt number. The hex text contains no percent sign, so arg()
        // has nothing else to replace.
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
        // Silence uses up all five attempts, and only then comes a single "give up".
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
            // value() returns an empty array past the end of the list, so attempts beyond the
            // given replies stay silent, and an empty list means a silent meter throughout.
            const QByteArray r = replies.value(n++);
            if (r.isEmpty()) return {};
            return {{20, r}};
        };
        rig.link.Modbus_Read(rig.address, 4, 4230, 2);
        QCOMPARE(rig.observer.events, events);
        // Each non-empty list ends with a good reply, so just the silent row may reach the give-up
        // hook.
        QCOMPARE(rig.giveUps, replies.isEmpty() ? 1 : 0);
        // The sent frames are exactly the ones on the wire, at their times.
        int k = 0;
        for (std::size_t i = 0; i < rig.observer.times.size(); ++i)
            if (rig.observer.events[static_cast<int>(i)].startsWith("sent"))
                QCOMPARE(rig.observer.times[i], rig.port.sent.at(k++).atMs);
        // The loop shows that each reported frame was sent; the equal count shows that no sent
        // frame went unreported.
        QCOMPARE(k, static_cast<int>(rig.port.sent.size()));
    }

    // Replies with a good CRC that do not answer the request are bad replies:
    // named so, never used, and the attempt is retried as after a CRC error.
    void badRepliesAreNamedAndRetried_data() {
        QTest::addColumn<bool>("write"); // write 4130 = 100, else read input 4230 x2
        QTest::addColumn<QByteArray>("bad");
        const auto frame = [](const char* h) { return kvtest::withCrc(kvtest::hex(h)); };
        // The read of two registers expects byte count 04 and nine bytes; this reply is consistent
        // in itself but has eleven.
        QTest::newRow("read, byte count 2 more") << false << frame("0f 04 06 00 01 00 02 00 03");
        // Seven bytes, fewer than expected, yet this must end as a bad reply and not as a
        // time-out, unlike the short exception reply above.
        QTest::newRow("read, byte count 2 less") << false << frame("0f 04 02 00 01");
        // Nine bytes with a good CRC, so length and checksum cannot reveal it; the byte count 06
        // against four data bytes does.
        QTest::newRow("read, byte count says 2 more, length right")
            << false << frame("0f 04 06 00 01 00 02");
        QTest::newRow("read, another function code") << false << frame("0f 03 04 00 01 00 02");
        // 10 22 is register 4130. The first echo lacks the count, the next names register 4131,
        // and the last claims two registers instead of one.
        QTest::newRow("write, echo 2 bytes short") << true << frame("0f 10 10 22");
        QTest::newRow("write, echo of another register") << true << frame("0f 10 10 23 00 01");
        QTest::newRow("write, echo of another count") << true << frame("0f 10 10 22 00 02");
    }
    void badRepliesAreNamedAndRetried() {
        QFETCH(bool, write);
        QFETCH(QByteArray, bad);
        Rig rig;
        QByteArray good;
        int n = 0;
        rig.port.responder = [&](const QByteArray& req) -> std::vector<FakeSerialPort::Chunk> {
            // Built from the request itself, so it is right for either kind of call. The first
            // request gets the bad reply, the later ones this one.
            good = write ? kvtest::writeReply(req)
                         : kvtest::readReply(req, kvtest::hex("00 01 00 02"));
            return {{20, n++ == 0 ? bad : good}};
        };
        const std::uint16_t value = 100;
        std::optional<QByteArray> data;
        if (write)
            rig.link.Modbus_Write(rig.address, 4130, 1, std::span(&value, 1));
        else
            data = rig.link.Modbus_Read(rig.address, 4, 4230, 2);
        QCOMPARE(rig.port.sent.size(), 2u);
        const auto hexOf = [](const QByteArray& b) { return QString::fromLatin1(b.toHex(' ')); };
        // The first frame's text serves for both attempts, so the retry must repeat the request
        // byte for byte.
        const QString sent = QStringLiteral("sent %1 ") + hexOf(rig.port.sent[0].frame);
        QCOMPARE(rig.observer.events, (QStringList{sent.arg(1), "reply bad " + hexOf(bad),
                                                   sent.arg(2), "reply ok " + hexOf(good)}));
        // A write leaves data unset and so compares as empty. For a read, this shows that nothing
        // of the bad reply reached the caller.
        QCOMPARE(data.value_or(QByteArray()).toHex(' '),
                 write ? QByteArray() : kvtest::hex("00 01 00 02").toHex(' '));
        QVERIFY(rig.link.Comm_OK);
        QCOMPARE(rig.giveUps, 0);
    }

    // The program is held up inside an attempt's wait (a dialog's own event
    // loop, a slow machine) while the reply comes in time: a reply that could
    // only be read after the attempt's time-out is that attempt's time-out,
    // never a good reply. A hold-up within the time-out changes nothing.
    void aReplyReadPastTheTimeOutIsATimeOut_data() {
        QTest::addColumn<uint>("allowanceUs"); // 0: the window's 200 polls of 10 ms
        QTest::addColumn<uint>("holdMs");
        QTest::addColumn<bool>("late");
        // 200 polls of a little over 10 ms make somewhat more than 2 s, so 2300 ms is past the
        // limit and 1500 ms within it.
        QTest::newRow("polls, held 10.9 s") << 0u << 10900u << true;
        QTest::newRow("polls, held just past the 200 polls") << 0u << 2300u << true;
        QTest::newRow("polls, held 1.5 s") << 0u << 1500u << false;
        // With an allowance the limit is the request's time on the line plus 100 ms: 8 bytes at
        // 1042 us are about 8 ms, so roughly 108 ms. Holds of 300 ms and 50 ms lie on either side.
        QTest::newRow("line-timed, held 5 s") << 100000u << 5000u << true;
        QTest::newRow("line-timed, held 300 ms") << 100000u << 300u << true;
        QTest::newRow("line-timed, held 50 ms") << 100000u << 50u << false;
    }
    void aReplyReadPastTheTimeOutIsATimeOut() {
        QFETCH(uint, allowanceUs);
        QFETCH(uint, holdMs);
        QFETCH(bool, late);
        kvtest::LineRig line;
        // Ten bits per byte at 9600 bits per second take about 1042 us.
        line.port.byteUs = 1042; // 9600 baud
        RecordingObserver observer;
        int giveUps = 0;
        kv::ModbusLink::Limits limits;
        // The other limits keep their defaults. Zero selects the counted polls, any other value
        // the time-out that follows the line.
        limits.responseAllowanceUs = allowanceUs;
        kv::ModbusLink link{line.port,
                            line.clock,
                            line.pump,
                            line.isOnLine,
                            kv::ModbusLink::Hooks{{}, [&] { ++giveUps; }},
                            limits};
        link.setObserver(&observer);
        line.port.responder = [&](const QByteArray& req) -> std::vector<FakeSerialPort::Chunk> {
            return {{20, kvtest::readReply(req, kvtest::hex("00 01 00 02"))}};
        };
        bool held = false;
        line.pump.onPump = [&] {
            // Waits until the request is out, so the jump falls into the first attempt's wait, and
            // happens once, so a retry runs undisturbed and can succeed.
            if (!held && !line.port.sent.empty()) {
                held = true;
                line.clock.advance(holdMs);
            }
        };
        const std::optional<QByteArray> data = link.Modbus_Read(line.address, 4, 4230, 2);
        // Without this, the rows that expect no effect would also pass if the hold had never
        // happened.
        QVERIFY(held);
        QCOMPARE(data.value_or(QByteArray()).toHex(' '), kvtest::hex("00 01 00 02").toHex(' '));
        QCOMPARE(giveUps, 0);
        QCOMPARE(line.port.sent.size(), late ? 2u : 1u);
        // Late gives sent, timeout, sent, reply; otherwise just sent and reply.
        QCOMPARE(observer.events.size(), late ? 4 : 2);
        if (late) {
            // The space after the number matters: add() trims it away when no bytes came, so this
            // also demands that the late bytes were handed to the observer.
            QVERIFY2(observer.events[1].startsWith("timeout 1 "), qPrintable(observer.events[1]));
            QVERIFY(observer.events[3].startsWith("reply ok "));
        } else {
            QVERIFY(observer.events[1].startsWith("reply ok "));
        }
    }

    // The process is held up for 30 ms right after handing the request to
    // the driver, and the whole reply has come by then: the request keeps
    // the time it was handed over, so the reply time is the 30 ms, not 0.
    void heldUpAfterTheWriteKeepsTheRequestTime() {
        Rig rig;
        rig.port.responder = [&](const QByteArray& req) -> std::vector<FakeSerialPort::Chunk> {
            // Moving the clock inside the responder puts the 30 ms between the request and its
            // reply; the chunk's own delay is 0, so the whole difference has to come from this
            // jump.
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
            // Index 0 is the run without an observer. Both runs build a new Rig, so they start
            // from equal clocks and their times can be compared directly.
            if (!watched) rig.link.setObserver(nullptr);
            int n = 0;
            rig.port.responder = [&](const QByteArray& req) -> std::vector<FakeSerialPort::Chunk> {
                // The second request gets two bytes and times out, which brings a retry into the
                // comparison: three reads put four frames on the wire.
                if (n++ == 1) return {{5, kvtest::hex("0f 04")}}; // truncated once
                return {{7, kvtest::readReply(req, kvtest::hex("00 01 00 02"))}};
            };
            for (int i = 0; i < 3; ++i)
                rig.link.Modbus_Read(rig.address, 4, 4230, 2);
            for (const auto& s : rig.port.sent)
                wire[watched].emplace_back(s.atMs, s.frame);
        }
        // Compares send times as well as bytes, so an observer that delayed a retry would be
        // noticed even with identical frames.
        QCOMPARE(wire[1], wire[0]);
    }
};

QTEST_APPLESS_MAIN(TestLinkObserver)
#include "tst_link_observer.moc"

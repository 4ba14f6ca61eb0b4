/*
 * Runs the Modbus link against a scripted port on a virtual clock, so that retries, silences and
 * timeouts of seconds take no real time. Each test builds a rig, gives the port a responder that
 * maps a request to timed pieces of reply, and starts a read or write. The link waits by pumping,
 * which moves the clock and lets a test step in halfway through onPump. The checks then compare
 * the frames sent and their times with the status texts, the give-up count and the link's Comm_OK
 * and Comm_Busy flags.
 */
#include "fake_serial_port.h"
#include "modbus/frames.h"
#include "modbus/modbus_link.h"

#include <QTest>

using kvtest::FakeSerialPort;
using kvtest::hex;

namespace {

// A link on line to a scripted meter at address 15, on a virtual clock.
struct Rig : kvtest::LineRig {
    // Another name for the base's flag, not a copy: the link is built on it, so a change made by a
    // test or a hook is seen by a wait already running.
    bool& onLine = isOnLine;
    QStringList status;
    int giveUps = 0;
    // Both hooks capture this, so a Rig has to stay where it was built. The members they use are
    // declared above the link and therefore exist before it.
    kv::ModbusLink link{port, clock, pump, onLine,
                        kv::ModbusLink::Hooks{[this](const QString& s) { status << s; },
                                              [this] {
                                                  // Giving up takes the line down, as a program would
                                                  // do. After that the rig sends nothing more until a
                                                  // test sets onLine and opens the port again.
                                                  ++giveUps;
                                                  onLine = false;
                                                  port.setPortOpen(false);
                                              }}};

    // The start time is a parameter so that a test can place the clock just before 2^31 or before
    // its wrap to zero.
    explicit Rig(std::uint32_t start = 1000) {
        clock.now = start;
        pump.processQtEvents = false;
    }

    // A meter whose registers hold their own index: register r = r & 0xFFFF.
    static QByteArray registerData(const QByteArray& request) {
        // Start and quantity come high byte first. The casts matter where char is signed: a byte
        // of 0x80 or more would otherwise spread its sign over the high byte.
        const int start = (std::uint8_t(request[2]) << 8) | std::uint8_t(request[3]);
        const int qty = (std::uint8_t(request[4]) << 8) | std::uint8_t(request[5]);
        QByteArray data;
        for (int r = start; r < start + qty; ++r) {
            data.append(char(r >> 8));
            data.append(char(r & 0xFF));
        }
        return data;
    }
    // Answers function 16 as a write and everything else as a read. The delay is captured by value
    // because the responder is called long after this function has returned.
    void answerEverything(std::uint32_t afterMs = 20) {
        port.responder = [afterMs](const QByteArray& req) -> std::vector<FakeSerialPort::Chunk> {
            if (req[1] == 16) return {{afterMs, kvtest::writeReply(req)}};
            return {{afterMs, kvtest::readReply(req, registerData(req))}};
        };
    }
    // Hands over the rig's own address variable, which the link looks at again for each attempt;
    // addressChangeDuringARead depends on that.
    std::optional<QByteArray> read(std::uint16_t start, std::uint16_t qty, std::uint8_t fc = 3) {
        return link.Modbus_Read(address, fc, start, qty);
    }
};

// A read's data as hex, "none" for no good reply.
QByteArray shown(const std::optional<QByteArray>& data) {
    // Keeps a missing reply apart from an empty one, which would show as an empty string.
    return data ? data->toHex(' ') : QByteArray("none");
}

} // namespace

// Every test builds its own Rig, so no state passes from one to the next and their order does not
// matter.
class TestModbusLink : public QObject {
    Q_OBJECT
  private slots:
    void replyInPiecesIsReadWhenComplete();
    void staleInputIsDiscardedBeforeTheRequest();
    void badCrcThenGoodReply();
    void silentMeterGivesUpAfterFiveAttempts();
    void foreignAddressEveryTime();
    void offLineSendsNothing();
    void eachReadReturnsItsOwnData();
    void clockPastTwoToThe31AndAcrossItsWrap_data();
    void clockPastTwoToThe31AndAcrossItsWrap();
    void goingOffLineDuringAWait();
    void addressChangeDuringARead();
    void addressChangeDuringAWrite();
    void exceptionReplyIsATimeout();
    void nestedTransactionAbandonsTheOuterOne();
    void writesOnTheWire();
    void resetPortDropsWhatCame();
};

void TestModbusLink::replyInPiecesIsReadWhenComplete() {
    Rig rig;
    rig.port.responder = [](const QByteArray& req) -> std::vector<FakeSerialPort::Chunk> {
        // Two registers make a reply of 9 bytes: 3 of header, 4 of data and 2 of CRC. The pieces
        // follow these borders, so the frame cannot be checked before 90 ms.
        const QByteArray reply = kvtest::readReply(req, Rig::registerData(req));
        return {{5, reply.left(3)}, {40, reply.mid(3, 4)}, {90, reply.mid(7)}};
    };
    QCOMPARE(shown(rig.read(0x1000, 2)), hex("10 00 10 01").toHex(' '));
    // A single request shows that an unfinished reply is waited for and does not start a retry.
    QCOMPARE(rig.port.sent.size(), 1u);
    QVERIFY(rig.status.isEmpty());
    QVERIFY(!rig.link.Comm_Busy);
    // Read no earlier than the last piece, and within one poll wait of it.
    const std::uint32_t sentAt = rig.port.sent[0].atMs;
    QVERIFY(rig.link.lastRxTime() >= sentAt + 90);
    QVERIFY(rig.link.lastRxTime() <= sentAt + 90 + 11);
}

void TestModbusLink::staleInputIsDiscardedBeforeTheRequest() {
    Rig rig;
    rig.answerEverything();
    // Left in the buffer, these bytes would stand in front of the reply and 55 would be read as
    // its address.
    rig.port.inject(hex("55 AA 00"));
    QCOMPARE(shown(rig.read(0x1000, 1)), hex("10 00").toHex(' '));
    QVERIFY(rig.status.isEmpty());
}

void TestModbusLink::badCrcThenGoodReply() {
    Rig rig;
    int n = 0;
    rig.port.responder = [&n](const QByteArray& req) -> std::vector<FakeSerialPort::Chunk> {
        QByteArray reply = kvtest::readReply(req, Rig::registerData(req));
        // Flips one bit in the last CRC byte of the first reply only, so the second attempt gets a
        // good one.
        if (n++ == 0) reply[reply.size() - 1] = char(reply[reply.size() - 1] ^ 0x01);
        return {{10, reply}};
    };
    rig.link.Comm_OK = false; // a read never sets it
    QCOMPARE(shown(rig.read(0x1000, 2)), hex("10 00 10 01").toHex(' '));
    QCOMPARE(rig.port.sent.size(), 2u);
    QCOMPARE(rig.status, QStringList{"CRC Error"});
    QCOMPARE(rig.link.Comm_OK, false);
    QCOMPARE(rig.giveUps, 0);
}

void TestModbusLink::silentMeterGivesUpAfterFiveAttempts() {
    Rig rig;
    rig.answerEverything();
    rig.read(0x1000, 1); // one good exchange sets Last_Rx_Time
    const std::uint32_t lastRx = rig.link.lastRxTime();
    rig.port.responder = nullptr;
    rig.port.sent.clear();
    // Stale bytes arrive after each request; every attempt must throw them away.
    rig.port.responder = [](const QByteArray&) -> std::vector<FakeSerialPort::Chunk> {
        return {{3, hex("01 02")}};
    };
    const std::optional<QByteArray> data = rig.read(0x1000, 100);

    QCOMPARE(rig.port.sent.size(), 5u);
    QVERIFY(rig.port.sent[0].atMs - lastRx > 12);
    // An attempt is 200 looks a little over 10 ms apart, so at least 2000 ms; the upper limit
    // allows 12 ms for each look.
    for (std::size_t i = 1; i < rig.port.sent.size(); ++i) {
        const std::uint32_t gap = rig.port.sent[i].atMs - rig.port.sent[i - 1].atMs;
        QVERIFY2(gap >= 2000 && gap <= 2400, qPrintable(QString::number(gap)));
    }
    // The two stray bytes are too few to be judged as a reply, so they add no CRC or address error
    // and only the final message appears.
    QCOMPARE(rig.status, QStringList{"Communication Error! Retry 5 times!"});
    QCOMPARE(rig.link.Comm_OK, false);
    QCOMPARE(rig.link.Comm_Busy, false);
    QCOMPARE(rig.giveUps, 1);
    QVERIFY(!data);
}

void TestModbusLink::foreignAddressEveryTime() {
    Rig rig;
    rig.port.responder = [](const QByteArray& req) -> std::vector<FakeSerialPort::Chunk> {
        QByteArray other = req;
        // Only the address differs from that of the meter asked, so it is the address check that
        // refuses the reply.
        other[0] = 16;
        return {{10, kvtest::readReply(other, Rig::registerData(req))}};
    };
    rig.read(0x1000, 2);
    QCOMPARE(rig.port.sent.size(), 5u);
    QStringList expected(5, "Address Error");
    expected << "Communication Error! Retry 5 times!";
    QCOMPARE(rig.status, expected);
    QCOMPARE(rig.giveUps, 1);
}

void TestModbusLink::offLineSendsNothing() {
    Rig rig;
    rig.answerEverything();
    rig.onLine = false;
    // A write on line sets Comm_OK at its start. Starting from false shows that off line both
    // calls return before touching it.
    rig.link.Comm_OK = false;
    QVERIFY(!rig.read(0x1000, 2));
    const std::uint16_t v = 1;
    rig.link.Modbus_Write(rig.address, 4098, 1, std::span(&v, 1));
    QVERIFY(rig.port.sent.empty());
    QCOMPARE(rig.link.Comm_Busy, false);
    QCOMPARE(rig.link.Comm_OK, false);
}

void TestModbusLink::eachReadReturnsItsOwnData() {
    Rig rig;
    rig.answerEverything();
    QCOMPARE(shown(rig.read(0x1000, 2)), hex("10 00 10 01").toHex(' '));
    const std::uint32_t firstReplyAt = rig.link.lastRxTime();
    // Another range and another function code: data kept from the first read would show up here as
    // 10 00 10 01.
    QCOMPARE(shown(rig.read(0x2000, 2, 4)), hex("20 00 20 01").toHex(' '));
    QCOMPARE(rig.port.sent[1].frame[1], char(4));
    // The second request keeps more than 12 ms of silence after the first reply.
    QVERIFY(rig.port.sent[1].atMs - firstReplyAt > 12);
}

void TestModbusLink::clockPastTwoToThe31AndAcrossItsWrap_data() {
    QTest::addColumn<quint32>("start"); // when the first reply comes
    QTest::newRow("past 2^31") << quint32(0x80000010u);
    // The reception is at 0xFFFFFFFA, and the next request, at least 13 ms later, goes out at 7 or
    // after. Comparing the two times directly would put it before the reception.
    QTest::newRow("6 ms before the wrap") << quint32(0xFFFFFFFAu);
}

void TestModbusLink::clockPastTwoToThe31AndAcrossItsWrap() {
    QFETCH(quint32, start);
    // Starting 11 ms early with a reply after 10 ms puts the look that takes the reply at about
    // start.
    Rig rig(start - 11);
    rig.answerEverything(10);
    QVERIFY(rig.read(0x1000, 1));
    // The next request keeps the silence since that reception.
    const std::uint32_t lastRx = rig.link.lastRxTime();
    // The difference is unsigned, so a reception before start would give a huge number and fail as
    // well.
    QVERIFY(kv::elapsedMs(lastRx, start) < 5);
    QCOMPARE(shown(rig.read(0x1000, 1)), hex("10 00").toHex(' '));
    QVERIFY(kv::elapsedMs(rig.port.sent[1].atMs, lastRx) > 12);
    QVERIFY(kv::elapsedMs(rig.port.sent[1].atMs, lastRx) < 30);
    // A silent meter still takes its five full attempts.
    rig.port.responder = nullptr;
    rig.port.sent.clear();
    rig.read(0x1000, 1);
    QCOMPARE(rig.port.sent.size(), 5u);
    // From the first to the fifth request there are four gaps: 4 x 2000 = 8000 ms and 4 x 2400 =
    // 9600 ms.
    const std::uint32_t span = kv::elapsedMs(rig.port.sent[4].atMs, rig.port.sent[0].atMs);
    QVERIFY2(span >= 8000 && span <= 9600, qPrintable(QString::number(span)));
}

void TestModbusLink::goingOffLineDuringAWait() {
    Rig rig;
    rig.port.responder = nullptr; // silent
    int pumps = 0;
    // Runs inside the link's own wait, so the line goes down in the middle of the first attempt,
    // without the give-up hook.
    rig.pump.onPump = [&] {
        if (++pumps == 20) { // as the On Line button does
            rig.onLine = false;
            rig.port.setPortOpen(false);
        }
    };
    rig.read(0x1000, 2);
    QCOMPARE(rig.port.sent.size(), 1u);
    // Leaving the line on purpose is not a failure: no give-up, no message, and Comm_OK keeps its
    // value.
    QCOMPARE(rig.giveUps, 0);
    QVERIFY(rig.status.isEmpty());
    QCOMPARE(rig.link.Comm_OK, true);
    QCOMPARE(rig.link.Comm_Busy, false); // no download may hang on it afterwards
    // The waits end at once: at most 200 quick polls, no sleeping.
    QVERIFY(rig.pump.calls < 20 + 210);
}

// A read builds its request anew for each attempt, so the retry carries the new address and a CRC
// to match.
void TestModbusLink::addressChangeDuringARead() {
    Rig rig;
    int n = 0;
    rig.port.responder = [&](const QByteArray& req) -> std::vector<FakeSerialPort::Chunk> {
        if (n++ == 0) {
            rig.address = 20; // the operator picks another address while we wait
            return {};
        }
        return {{10, kvtest::readReply(req, Rig::registerData(req))}};
    };
    QCOMPARE(shown(rig.read(0x1000, 1)), hex("10 00").toHex(' '));
    QCOMPARE(rig.port.sent.size(), 2u);
    QCOMPARE(rig.port.sent[0].frame.toHex(' '), hex("0F 03 10 00 00 01 81 E4").toHex(' '));
    QCOMPARE(std::uint8_t(rig.port.sent[1].frame[0]), 20);
    kv::Crc crc;
    // checkReply serves for a request too, since it also has its address first and its CRC last; a
    // read request is 8 bytes long.
    QCOMPARE(kv::checkReply(rig.port.sent[1].frame, 8, 20, crc), kv::ReplyCheck::Ok);
}

// Unlike a read, a write sends the same bytes on every attempt, yet its reply is judged by the
// address of the moment. So the reply from 15 is refused and the one from 20 ends the write.
void TestModbusLink::addressChangeDuringAWrite() {
    Rig rig;
    int n = 0;
    rig.port.responder = [&](const QByteArray& req) -> std::vector<FakeSerialPort::Chunk> {
        QByteArray asNew = req;
        asNew[0] = 20;
        if (n++ == 0) {
            rig.address = 20;
            return {{10, kvtest::writeReply(req)}}; // old address: refused now
        }
        return {{10, kvtest::writeReply(asNew)}};
    };
    const std::uint16_t v = 100;
    rig.link.Modbus_Write(rig.address, 4130, 1, std::span(&v, 1));
    QCOMPARE(rig.port.sent.size(), 2u);
    const QByteArray built = hex("0F 10 10 22 00 01 02 00 64 FC 98");
    QCOMPARE(rig.port.sent[0].frame.toHex(' '), built.toHex(' '));
    QCOMPARE(rig.port.sent[1].frame.toHex(' '), built.toHex(' '));
    QCOMPARE(rig.status, QStringList{"Address Error"});
    QCOMPARE(rig.link.Comm_OK, true);
}

// An exception reply has 5 bytes, address, function with its top bit set, code and CRC, where 9
// are awaited. Each attempt therefore runs out its time, and the code itself is not reported.
void TestModbusLink::exceptionReplyIsATimeout() {
    Rig rig;
    rig.port.responder = [](const QByteArray& req) -> std::vector<FakeSerialPort::Chunk> {
        QByteArray ex;
        ex.append(req[0]);
        ex.append(char(req[1] | 0x80));
        ex.append(char(2));
        return {{10, kvtest::withCrc(ex)}};
    };
    rig.read(0x1000, 2);
    QCOMPARE(rig.port.sent.size(), 5u);
    QCOMPARE(rig.status, QStringList{"Communication Error! Retry 5 times!"});
}

// Another transaction that runs to its end inside our wait takes the link over:
// our remaining attempts are abandoned, silently.
void TestModbusLink::nestedTransactionAbandonsTheOuterOne() {
    Rig rig;
    int requests = 0;
    rig.port.responder = [&](const QByteArray& req) -> std::vector<FakeSerialPort::Chunk> {
        if (requests++ == 1) // only the nested read is answered
            return {{10, kvtest::readReply(req, Rig::registerData(req))}};
        return {};
    };
    bool nestedDone = false;
    std::optional<QByteArray> nested;
    rig.pump.onPump = [&] {
        if (!nestedDone) {
            // Set before the read, because the nested read pumps as well and would otherwise start
            // another one inside itself without end.
            nestedDone = true;
            nested = rig.read(0x2000, 1);
        }
    };
    rig.link.Comm_OK = true;
    const std::optional<QByteArray> outer = rig.read(0x1000, 1);
    QCOMPARE(rig.port.sent.size(), 6u); // outer, nested, then four abandoned outer attempts
    QCOMPARE(shown(nested), hex("20 00").toHex(' '));
    QVERIFY(!outer);
    QVERIFY(rig.status.isEmpty());
    QCOMPARE(rig.giveUps, 0);
    QCOMPARE(rig.link.Comm_OK, true);
}

void TestModbusLink::writesOnTheWire() {
    Rig rig;
    rig.address = 1;
    rig.answerEverything();
    const std::uint16_t one = 1;
    rig.link.Modbus_Write(rig.address, 4098, 1, std::span(&one, 1));
    const std::array<std::uint8_t, 4> bytes{0x00, 0x00, 0x42, 0x48};
    // The count is in bytes here: 4 becomes 2 registers and a byte count of 04 on the wire, and
    // the bytes go out in the order given.
    rig.link.Modbus_Write_Bytes(rig.address, 17554, 4, bytes);
    QCOMPARE(rig.port.sent.size(), 2u);
    QCOMPARE(rig.port.sent[0].frame.toHex(' '), hex("01 10 10 02 00 01 02 00 01 77 B3").toHex(' '));
    QCOMPARE(rig.port.sent[1].frame.toHex(' '),
             hex("01 10 44 92 00 02 04 00 00 42 48 48 8F").toHex(' '));
    QCOMPARE(rig.link.Comm_OK, true);
    // A write sets Comm_OK at its start; a failed one clears it.
    rig.port.responder = nullptr;
    rig.link.Modbus_Write(rig.address, 4098, 1, std::span(&one, 1));
    QCOMPARE(rig.link.Comm_OK, false);
    QCOMPARE(rig.giveUps, 1);
}

// Going on line or off line: bytes the port holds from before are no reply to anything.
void TestModbusLink::resetPortDropsWhatCame() {
    Rig rig;
    rig.port.inject(hex("55 AA 0F"));
    // Checked first, so that the zero below is known to come from resetPort().
    QCOMPARE(rig.port.inBufferCount(), 3);
    rig.link.resetPort();
    QCOMPARE(rig.port.inBufferCount(), 0);
}

// The guiless main sets up a QCoreApplication but needs no display.
QTEST_GUILESS_MAIN(TestModbusLink)
#include "tst_modbus_link.moc"

// The port behind an Ethernet gateway against a scripted gateway on the
// loopback: replies matched to their request, the connect errors, the
// reconnect after an idle close, a reset in the middle of a reply, and
// gateways that send what no meter would.
#include "modbus/mbap.h"
#include "modbus/modbus_link.h"
#include "modbus/qt_serial_port.h"
#include "modbus/qt_timing.h"
#include "modbus/tcp_port.h"
#include "patience.h"
#include "ports/meter_scan.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Framing = kv::NetworkFraming;

// The transaction id is the first two bytes, high byte first. The casts to unsigned keep a byte
// such as 0xF0 from being widened as a negative number: 12 F0 gives 0x12F0. The array must hold at
// least two bytes.
std::uint16_t tidOf(const QByteArray& mbap) {
    return static_cast<std::uint16_t>(std::uint8_t(mbap[0]) << 8 | std::uint8_t(mbap[1]));
}

// The reply a meter at `unit` gives to a read of `quantity` registers:
// register i holds 0x0100 + i.
QByteArray readPdu(int quantity) {
    // For two registers the result is 03 04 01 00 01 01: function, byte count, then the registers
    // high byte first. Callers use mid(2) to get the register bytes alone.
    QByteArray pdu("\x03", 1); // read holding; a test may put another function code
    pdu.append(char(2 * quantity));
    for (int i = 0; i < quantity; ++i) {
        pdu.append(char(1));
        pdu.append(char(i));
    }
    return pdu;
}

// Puts the Modbus TCP header before the PDU: transaction id, two zero bytes for the protocol, the
// length, the unit id. The length counts the unit id too, so the 6 bytes of readPdu(2) give 7, and
// the whole reply has 13 bytes.
QByteArray mbapReply(std::uint16_t tid, std::uint8_t unit, const QByteArray& pdu) {
    QByteArray out;
    out.append(char(tid >> 8)).append(char(tid & 0xFF)).append(2, '\0');
    const int length = int(pdu.size()) + 1;
    out.append(char(length >> 8)).append(char(length & 0xFF)).append(char(unit)).append(pdu);
    return out;
}

// A gateway on 127.0.0.1 at a free port. `script` gets each request (whole,
// as one read), its number from 1 over all connections, and the connection.
struct Gateway {
    QTcpServer server;
    int connections = 0;
    int requests = 0;
    // May be exchanged between requests. While it is empty, requests are counted but get no
    // answer.
    std::function<void(QTcpSocket*, const QByteArray&, int)> script;

    Gateway() {
        // Port 0 lets the system pick a free one; address() reports which it was.
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            // One signal may announce several connections, so all the waiting ones are taken.
            while (QTcpSocket* s = server.nextPendingConnection()) {
                ++connections;
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    const QByteArray request = s->readAll();
                    ++requests;
                    if (script) script(s, request, requests);
                });
                // Deleted later because the socket is still in the middle of its own signal here.
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    kv::NetworkAddress address(Framing f) const {
        return {f, QStringLiteral("127.0.0.1"), server.serverPort()};
    }
};

// The link over the port, with short attempts (20 looks of 10 ms).
struct LinkRig {
    kv::TcpPort port;
    kv::SteadyClock clock;
    kv::QtEventPump pump;
    bool onLine = true;
    // Built from the members above it. Members are initialised in the order they are declared, so
    // this one has to stay after them.
    kv::ModbusLink link{port, clock, pump, onLine, {}, kv::ModbusLink::Limits{5, 20, 0}};
    explicit LinkRig(const kv::NetworkAddress& a) : port(a) {}
    // Reads from register 4096 of unit 15 with function 3. It is true only if the link reports
    // success and the data is just what readPdu makes for this quantity; no data at all compares
    // as unequal.
    bool read(std::uint16_t quantity) {
        const std::uint16_t address = 15;
        const std::optional<QByteArray> data = link.Modbus_Read(address, 3, 4096, quantity);
        return link.Comm_OK && data == readPdu(quantity).mid(2);
    }
};

// Answers every Modbus TCP request at once, correctly.
void answerModbusTcp(QTcpSocket* s, const QByteArray& q) {
    // In a Modbus TCP request seven header bytes come first, with the unit id as the last at index
    // 6. Function and start address follow, and the quantity is at 10 and 11.
    const int quantity = std::uint8_t(q[10]) << 8 | std::uint8_t(q[11]);
    s->write(mbapReply(tidOf(q), std::uint8_t(q[6]), readPdu(quantity)));
}
void answerRtu(QTcpSocket* s, const QByteArray& q) {
    // An RTU request has no header: unit at 0, function at 1, start address at 2 and 3, quantity
    // at 4 and 5.
    const int quantity = std::uint8_t(q[4]) << 8 | std::uint8_t(q[5]);
    s->write(kv::rtuFromMbap(std::uint8_t(q[0]), readPdu(quantity)));
}
void answer(Framing f, QTcpSocket* s, const QByteArray& q) {
    f == Framing::ModbusTcp ? answerModbusTcp(s, q) : answerRtu(s, q);
}

} // namespace

Q_DECLARE_METATYPE(kv::NetworkFraming)

class TestTcpPort : public QObject {
    Q_OBJECT
  private slots:
    void repliesNotForTheRequestAreDroppedAndCounted_data();
    void repliesNotForTheRequestAreDroppedAndCounted();
    void rtuOverTcpCarriesTheFramesUnchanged();
    void connectErrors_data();
    void connectErrors();
    void reconnectsAfterAnIdleClose_data();
    void reconnectsAfterAnIdleClose();
    void resetInTheMiddleOfAReply_data();
    void resetInTheMiddleOfAReply();
    void hostileGateway_data();
    void hostileGateway();
    void qtSerialPortOpensANetworkName();
    void scanTriesEachUnitIdOnce();
};

void TestTcpPort::repliesNotForTheRequestAreDroppedAndCounted_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("requests");
    // The second column is the number of requests the gateway must see. In the first two rows
    // attempt 1 brings nothing usable; in the third the right reply follows the wrong one at once,
    // so one request is enough.
    QTest::newRow("the late reply of attempt 1 comes in attempt 2") << 0 << 2;
    QTest::newRow("a reply from another unit id") << 1 << 2;
    QTest::newRow("another transaction id first, then the reply") << 2 << 1;
}

void TestTcpPort::repliesNotForTheRequestAreDroppedAndCounted() {
    QFETCH(int, row);
    QFETCH(int, requests);
    Gateway gw;
    QByteArray first;
    gw.script = [&](QTcpSocket* s, const QByteArray& q, int n) {
        const QByteArray pdu = readPdu(2);
        if (row == 0) {
            if (n == 1)
                first = q; // held back until the next attempt
            else {
                // Attempt 2 gets the late reply to attempt 1 first and its own after it. Only the
                // transaction id tells them apart, as the contents are the same.
                s->write(mbapReply(tidOf(first), 15, pdu));
                s->write(mbapReply(tidOf(q), 15, pdu));
            }
        } else if (row == 1) {
            // The transaction id fits but the unit is 16 where 15 was asked, so this reply must be
            // dropped as well.
            s->write(mbapReply(tidOf(q), n == 1 ? 16 : 15, pdu));
        } else {
            // The cast keeps the sum within 16 bits, so an id near the top wraps round and is
            // still a different one.
            s->write(mbapReply(std::uint16_t(tidOf(q) + 100), 15, pdu));
            s->write(mbapReply(tidOf(q), 15, pdu));
        }
    };
    LinkRig rig(gw.address(Framing::ModbusTcp));
    QVERIFY(rig.port.setPortOpen(true));
    QVERIFY(rig.read(2));
    QCOMPARE(gw.requests, requests);
    QCOMPARE(rig.port.staleReplies(), 1);
    // The next request is answered at once: nothing stale is left behind.
    gw.script = [](QTcpSocket* s, const QByteArray& q, int) { answerModbusTcp(s, q); };
    // Three registers instead of two, so a reply left over from before could not pass for this
    // one.
    QVERIFY(rig.read(3));
    QCOMPARE(gw.requests, requests + 1);
}

void TestTcpPort::rtuOverTcpCarriesTheFramesUnchanged() {
    Gateway gw;
    QByteArray seen;
    gw.script = [&](QTcpSocket* s, const QByteArray& q, int) {
        seen = q;
        answerRtu(s, q);
    };
    LinkRig rig(gw.address(Framing::RtuOverTcp));
    QVERIFY(rig.port.setPortOpen(true));
    QVERIFY(rig.read(4));
    // The bytes that reached the gateway are the link's own frame, neither shortened nor given a
    // header.
    QCOMPARE(seen, rig.link.lastRequest());
    QCOMPARE(rig.port.lastWireRequest(), rig.link.lastRequest());
    // The time 100 characters take on a serial line does not apply to a network, so it is zero.
    QCOMPARE(rig.port.lineTimeUs(100), 0u);
}

void TestTcpPort::connectErrors_data() {
    QTest::addColumn<QString>("host");
    // 0: nothing listens; 1: the name cannot be looked up; 2: nobody answers the connection
    // request.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("refused") << "127.0.0.1" << 0 << "connection refused";
    // Not a valid host name at all: refused before any lookup leaves the machine.
    QTest::newRow("does not resolve") << "no..such..host" << 1 << "does not resolve";
    // The 0.3 s in the text comes from the timeout of 300 ms set in the test.
    QTest::newRow("no answer") << "127.0.0.1" << 2 << "no answer within 0.3 s";
}

void TestTcpPort::connectErrors() {
    QFETCH(QString, host);
    QFETCH(int, kind);
    QFETCH(QString, message);
    // Used as it is only by the row whose host does not resolve, where no connection is tried.
    std::uint16_t port = 1;
    int listener = -1;
    std::vector<int> fillers;
    if (kind == 0) {
        // The probe closes at the end of this block, so nobody listens on its port when the
        // connection is tried.
        QTcpServer probe; // a port that was free a moment ago
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    } else if (kind == 2) {
        // A listener whose queue is full and that never accepts: the kernel
        // drops further connection requests unanswered.
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        QCOMPARE(::listen(listener, 0), 0);
        // The address was bound with port 0, so the system has to be asked which port it gave
        // before anyone can connect to it.
        socklen_t len = sizeof a;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        for (int i = 0; i < 3; ++i) {
            // Non-blocking, because a connection beyond the full queue would otherwise hang here.
            // The results do not matter; the sockets are kept open only to hold their places.
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
            fillers.push_back(c);
        }
        // Gives the kernel time to fill the queue before the port under test tries its luck.
        QTest::qWait(50);
    }
    kv::TcpPort p({Framing::ModbusTcp, host, port});
    p.setConnectTimeoutMs(300);
    // The sockets are closed before the checks, since a failed check leaves the function at once.
    const bool opened = p.setPortOpen(true);
    for (int fd : fillers)
        ::close(fd);
    if (listener >= 0) ::close(listener);
    QVERIFY(!opened);
    QVERIFY(!p.portOpen());
    QVERIFY2(p.openError().contains(message), qPrintable(p.openError()));
    QVERIFY2(p.openError().startsWith(p.deviceName()), qPrintable(p.openError()));
}

void TestTcpPort::reconnectsAfterAnIdleClose_data() {
    QTest::addColumn<Framing>("framing");
    QTest::newRow("modbus tcp") << Framing::ModbusTcp;
    QTest::newRow("rtu over tcp") << Framing::RtuOverTcp;
}

void TestTcpPort::reconnectsAfterAnIdleClose() {
    QFETCH(Framing, framing);
    Gateway gw;
    gw.script = [&](QTcpSocket* s, const QByteArray& q, int) {
        answer(framing, s, q);
        s->flush();
        // Closes in good order once the written bytes are out, so the reply arrives whole before
        // the connection ends.
        s->disconnectFromHost(); // the gateway's idle timer
    };
    LinkRig rig(gw.address(framing));
    QVERIFY(rig.port.setPortOpen(true));
    QVERIFY(rig.read(2));
    // The event loop runs until the port has noticed the closing. Only then does the next read
    // start from a connection known to be gone, which is the case under test.
    QVERIFY2(QTest::qWaitFor([&] { return rig.port.lastError().contains("closed the connection"); },
                             3000),
             qPrintable(rig.port.lastError()));
    QVERIFY(rig.read(5));
    QCOMPARE(gw.requests, 2); // no attempt lost to the closed connection
    QCOMPARE(gw.connections, 2);
    QCOMPARE(rig.port.reconnects(), 1);
}

void TestTcpPort::resetInTheMiddleOfAReply_data() {
    // Uses the same two rows, one for each framing.
    reconnectsAfterAnIdleClose_data();
}

void TestTcpPort::resetInTheMiddleOfAReply() {
    QFETCH(Framing, framing);
    Gateway gw;
    gw.script = [&](QTcpSocket* s, const QByteArray& q, int n) {
        // Requests after the first get a full answer, so the repeated attempt can succeed.
        if (n > 1) return answer(framing, s, q);
        const QByteArray whole = framing == Framing::ModbusTcp ? mbapReply(tidOf(q), 15, readPdu(4))
                                                               : kv::rtuFromMbap(15, readPdu(4));
        // Half by whole numbers: 8 of 17 bytes for Modbus TCP, just past the header, and 6 of 13
        // for RTU.
        s->write(whole.left(whole.size() / 2));
        s->flush();
        // abort() throws away what is still in the socket's buffer, so the half reply has to be
        // out before it.
        s->waitForBytesWritten(1000);
        s->abort(); // the connection is reset
    };
    LinkRig rig(gw.address(framing));
    QVERIFY(rig.port.setPortOpen(true));
    QVERIFY(rig.read(4)); // the next attempt, on a new connection
    // The text is still there after the later attempt has succeeded on the new connection.
    QVERIFY2(rig.port.lastError().contains("reset the connection in the middle of a reply"),
             qPrintable(rig.port.lastError()));
    QCOMPARE(gw.connections, 2);
}

void TestTcpPort::hostileGateway_data() {
    QTest::addColumn<Framing>("framing");
    QTest::addColumn<QByteArray>("junk");
    // True where the stream cannot be followed any further after the junk. The port must then
    // count one bad frame.
    QTest::addColumn<bool>("outOfStep");
    // The header claims 65535 bytes, far more than a Modbus frame may have; 300 bytes follow it.
    QTest::newRow("length 65535") << Framing::ModbusTcp
                                  << QByteArray::fromHex("00010000FFFF0F") + QByteArray(300, 'x')
                                  << true;
    // The length 00C8 promises 200 bytes, but only 43 follow it, so the frame stays unfinished.
    QTest::newRow("a reply that never ends")
        << Framing::ModbusTcp << QByteArray::fromHex("0001000000C80F0390") + QByteArray(40, '\1')
        << false;
    QByteArray staleFlood;
    // 40000 complete replies of 13 bytes, 520000 bytes in all, under a transaction id that is not
    // the request's.
    for (int i = 0; i < 40000; ++i)
        staleFlood += mbapReply(0x7000, 15, readPdu(2));
    QTest::newRow("a flood of replies to nobody") << Framing::ModbusTcp << staleFlood << false;
    // One MiB of a single byte value. RTU frames carry no transaction id, so here only a limit on
    // the buffer can help.
    QTest::newRow("a flood on rtu over tcp")
        << Framing::RtuOverTcp << QByteArray(1 << 20, '\x55') << false;
}

void TestTcpPort::hostileGateway() {
    QFETCH(Framing, framing);
    QFETCH(QByteArray, junk);
    QFETCH(bool, outOfStep);
    Gateway gw;
    QTcpSocket* first = nullptr;
    gw.script = [&](QTcpSocket* s, const QByteArray& q, int n) {
        if (n == 1) {
            // Kept so that the test can wait until this socket has passed on all of its junk.
            first = s;
            s->write(junk);
        } else {
            answer(framing, s, q);
        }
    };
    kv::TcpPort port(gw.address(framing));
    QVERIFY(port.setPortOpen(true));
    // Unit 15, function 3, start 4096, two registers. Two zero bytes fill the place of the
    // checksum, which the scripted gateway does not look at.
    const QByteArray request = QByteArray::fromHex("0F0310000002") + QByteArray(2, '\0');
    port.output(request);
    QVERIFY(
        QTest::qWaitFor([&] { return first && first->bytesToWrite() == 0; }, kvtest::kPatienceMs));
    // Everything sent has been taken in, and no more than a bounded buffer kept.
    int most = 0;
    QVERIFY(QTest::qWaitFor(
        [&] {
            // The highest count at any look is kept, so a buffer that fills and empties again
            // between looks has a chance to be seen.
            most = std::max(most, port.inBufferCount());
            // Each row has its own sign that the junk has been worked through. The sizes tell the
            // last two apart: the flood has 520000 bytes and must be counted reply by reply, while
            // the unfinished frame has 49 and gives nothing to wait for.
            return framing == Framing::RtuOverTcp ? port.badFrames() > 0
                   : outOfStep                    ? port.badFrames() == 1
                   : junk.size() > 1000           ? port.staleReplies() == 40000
                                                  : true;
        },
        kvtest::kPatienceMs));
    QTest::qWait(20);
    // One more look after a short pause, for bytes that came in after the condition was met.
    most = std::max(most, port.inBufferCount());
    if (framing == Framing::ModbusTcp)
        QCOMPARE(most, 0); // nothing for our request
    else
        QCOMPARE(most, kv::TcpPort::kMaxInput);
    if (framing == Framing::RtuOverTcp) return; // no frames to find the reply among junk
    // The next request gets its reply; out of step, or with a frame left
    // unfinished, on a new connection.
    port.output(request);
    QVERIFY(QTest::qWaitFor([&] { return port.inBufferCount() > 0; }, kvtest::kPatienceMs));
    // The gateway answered with a Modbus TCP header, yet the caller gets an RTU frame, the same
    // form a serial line would give.
    QCOMPARE(port.input(), kv::rtuFromMbap(15, readPdu(2)));
    // The flood consists of whole frames, so the port keeps its place in the stream and its one
    // connection. The two short kinds of junk cost a second connection.
    QCOMPARE(gw.connections, junk.size() > 1000 ? 1 : 2);
}

void TestTcpPort::qtSerialPortOpensANetworkName() {
    Gateway gw;
    gw.script = [](QTcpSocket* s, const QByteArray& q, int) { answerModbusTcp(s, q); };
    kv::QtSerialPort port;
    const QString device = QStringLiteral("tcp://127.0.0.1:%1").arg(gw.server.serverPort());
    port.setChooser([&](int) { return kv::PortChoice{device, kv::PortSource::Assignment}; });
    port.setCommPort(4);
    port.setSettings(QStringLiteral("9600,n,8,2"));
    QVERIFY2(port.setPortOpen(true), qPrintable(port.openError()));
    QCOMPARE(port.deviceName(), device);
    QVERIFY(port.networkPort());
    // On a serial line at 9600,n,8,2 these 100 characters of 11 bits would take about 115 ms. Over
    // the network the settings do not count.
    QCOMPARE(port.lineTimeUs(100), 0u);
    kv::SteadyClock clock;
    kv::QtEventPump pump;
    bool onLine = true;
    kv::ModbusLink link(port, clock, pump, onLine, {});
    const std::uint16_t address = 15;
    const std::optional<QByteArray> data = link.Modbus_Read(address, 3, 4096, 3);
    QVERIFY(link.Comm_OK);
    QCOMPARE(data, readPdu(3).mid(2));
    port.setPortOpen(false);
    QVERIFY(!port.portOpen());
    // Closing also ends the network state, so the object does not go on reporting a network port.
    QVERIFY(!port.networkPort());

    // A malformed name fails the opening with its reason and the port's help.
    kv::QtSerialPort bad;
    // Nothing stands between the slashes and the colon, so the host is empty although the port
    // number is fine.
    bad.setChooser([](int) { return kv::PortChoice{"tcp://:502", kv::PortSource::CommandLine}; });
    QVERIFY(!bad.setPortOpen(true));
    QVERIFY2(bad.openError().contains("no host"), qPrintable(bad.openError()));
    QVERIFY2(bad.openError().contains("Port devices"), qPrintable(bad.openError()));
}

void TestTcpPort::scanTriesEachUnitIdOnce() {
    // Units 3 and 7 answer; the gateway says "target failed to respond"
    // (exception 0B) for the others, as Modbus TCP gateways do.
    Gateway gw;
    // Keeps the units in the order asked, so a unit tried twice or left out shows up in the
    // comparison.
    QList<int> asked;
    gw.script = [&](QTcpSocket* s, const QByteArray& q, int) {
        const int unit = std::uint8_t(q[6]);
        asked << unit;
        const int quantity = std::uint8_t(q[10]) << 8 | std::uint8_t(q[11]);
        QByteArray pdu = unit == 3 || unit == 7 ? readPdu(quantity) : QByteArray::fromHex("800B");
        // A size of 2 marks the exception reply, since a read of one register or more gives at
        // least 4 bytes. An exception returns the function with its top bit set: 03 becomes 83.
        pdu[0] = char(pdu.size() == 2 ? q[7] | 0x80 : q[7]); // the function asked
        s->write(mbapReply(tidOf(q), std::uint8_t(unit), pdu));
    };
    kv::QtSerialPort port;
    const QString device = QStringLiteral("tcp://127.0.0.1:%1").arg(gw.server.serverPort());
    port.setChooser([&](int) { return kv::PortChoice{device, kv::PortSource::CommandLine}; });
    kv::SteadyClock clock;
    kv::QtEventPump pump;
    kv::MeterScan scan(port, clock, pump);
    kv::ScanPlan plan;
    plan.firstAddress = 1;
    plan.lastAddress = 8; // two bauds and two stop bits ticked: no matter on a network
    const kv::ScanReport report = scan.run(plan, {});
    QCOMPARE(report.end, kv::ScanEnd::Finished);
    // Eight requests for eight units. Going through the speeds and stop bits as well would ask
    // each unit more than once.
    QCOMPARE(asked, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    QCOMPARE(report.hits.size(), std::size_t(2));
    QCOMPARE(report.hits[0].at.address, 3);
    QCOMPARE(report.hits[1].at.address, 7);
    // Unit 3 sent registers, so no exception code is noted for it.
    QCOMPARE(report.hits[0].exceptionCode, 0);
    // The 0B replies count neither as hits nor as damage.
    QCOMPARE(report.damagedReplies, 0);
    // The test never opens the port itself; the scan does so and has to leave it closed.
    QVERIFY(!port.portOpen());
}

QTEST_GUILESS_MAIN(TestTcpPort)
#include "tst_tcp_port.moc"

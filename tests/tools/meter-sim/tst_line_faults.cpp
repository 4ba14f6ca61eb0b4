// Line timing, the fault plan and the shapes of damaged replies. The replies
// come from libmodbus and are checked with the tool's own CRC.
#include "faults.h"
#include "line_timing.h"
#include "meter_model.h"
#include "meter_server.h"
#include "modbus/crc.h"
#include "wire_log.h"

#include <QTest>

using namespace kv::sim;

namespace {

QByteArray qbytes(const Bytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

// Modbus RTU sends the CRC low byte first, the reverse of its register values.
Bytes withCrc(Bytes b) {
    const std::uint16_t c = kv::crc16(qbytes(b), int(b.size()));
    b.push_back(std::uint8_t(c & 0xFF));
    b.push_back(std::uint8_t(c >> 8));
    return b;
}

// The size test must come first: it keeps end() - 2 inside the frame. The CRC is then recomputed
// over everything but the last two bytes and the whole frame compared.
bool crcGood(const Bytes& b) {
    return b.size() >= 4 && withCrc(Bytes(b.begin(), b.end() - 2)) == b;
}

// A meter and its server without a serial line, timing or fault plan. The server is built from the
// model, so the model must stay declared first.
struct Server {
    MeterModel model{MeterConfig{}, {0, 1296086400}};
    MeterServer server{model};
    // Takes a frame through the same two steps as a real exchange, receive then answer. The result
    // is empty when the frame is for another slave or is refused, so a size check on the reply
    // also proves acceptance.
    Bytes reply(const Bytes& frame, MeterServer::Shape shape = MeterServer::Shape::Normal,
                std::uint8_t arg = 0) {
        const auto got = server.receive(frame);
        if (!got.forUs || !got.error.empty()) return {};
        return server.answer(got.request, shape, arg);
    }
};

// Slave 15, function 3, 100 registers from 0x1000 (4096). The reply is 3 header bytes + 200 data
// bytes + 2 CRC bytes = 205 bytes, the size the tests below expect.
const Bytes kReadPollBlock = withCrc({15, 3, 0x10, 0x00, 0x00, 100});
// Function 16 with one register at 4096, a byte count of 2 and the value 20: it moves the meter
// from address 15 to 20.
const Bytes kWriteAddress20 = withCrc({15, 16, 0x10, 0x00, 0x00, 0x01, 0x02, 0x00, 20});

} // namespace

// Qt Test runs the private slots in order; a slot ending in _data fills the table for the slot of
// the same name, which then runs once per row. Each test builds its own plan or server, so no
// state passes between them.
class TestLineFaults : public QObject {
    Q_OBJECT
  private slots:
    void pacing_data();
    void pacing();
    void bytesLeaveTheLineOneCharacterApart();
    void faultTexts_data();
    void faultTexts();
    void planTriggers();
    void planRefusesNonsense_data();
    void planRefusesNonsense();
    void seededProbabilityRepeats();
    void serverAnswersAsTheMeter();
    void serverRefusesBadFrames_data();
    void serverRefusesBadFrames();
    void damagedReplies();
    void wireLogLines();
};

// A character is 10 bits with one stop bit and 11 with two: 205 × 10 / 19200 s = 106.77 ms, and
// 205 × 11 / 19200 s = 117.45 ms. The gap is 3.5 characters, 35 / 19200 s = 1.823 ms, but not
// below 1.75 ms; at 115200 baud the plain formula would give only 0.304 ms.
void TestLineFaults::pacing_data() {
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<double>("wireMs");
    QTest::addColumn<double>("gapMs");
    QTest::newRow("poll reply 19200 8N1") << 19200 << 1 << 205 << 106.77 << 1.823;
    QTest::newRow("poll reply 19200 8N2") << 19200 << 2 << 205 << 117.45 << 2.005;
    QTest::newRow("write reply 9600 8N1") << 9600 << 1 << 8 << 8.333 << 3.646;
    QTest::newRow("fast line: gap floor") << 115200 << 1 << 10 << 0.868 << 1.75;
}

void TestLineFaults::pacing() {
    QFETCH(int, baud);
    QFETCH(int, stopBits);
    QFETCH(int, bytes);
    QFETCH(double, wireMs);
    QFETCH(double, gapMs);
    // Bytes are counted from 0, so the end of the whole frame is the end of byte bytes - 1.
    const double ms =
        double(byteDoneNs(0, charTimeNs(baud, stopBits), std::size_t(bytes - 1))) / 1e6;
    QVERIFY2(std::abs(ms - wireMs) < 0.01, qPrintable(QString::number(ms)));
    QVERIFY(std::abs(double(frameGapNs(baud, stopBits)) / 1e6 - gapMs) < 0.001);
}

void TestLineFaults::bytesLeaveTheLineOneCharacterApart() {
    const std::int64_t c = charTimeNs(19200, 1);
    // Ten bits at 19200 baud take 520833.33 ns; the fraction is dropped.
    QCOMPARE(c, std::int64_t(520833));
    QCOMPARE(bytesOnWire(1000, c, 205, 999), std::size_t(0));
    QCOMPARE(bytesOnWire(1000, c, 205, 1000 + c - 1), std::size_t(0)); // first stop bit not over
    QCOMPARE(bytesOnWire(1000, c, 205, 1000 + c), std::size_t(1));
    QCOMPARE(bytesOnWire(1000, c, 205, 1000 + 100 * c + 5), std::size_t(100));
    // Long after the end the count stays at the frame's 205 bytes.
    QCOMPARE(bytesOnWire(1000, c, 205, 1000 + 1000 * c), std::size_t(205));
    QCOMPARE(bytesOnWire(1000, 0, 205, 1000), std::size_t(205)); // unpaced
}

// A kind of -1 marks text that must not parse; the arg of such a row is not checked. Rows without
// a number pin the defaults: 2100 for late and exception code 6.
void TestLineFaults::faultTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("arg");
    QTest::newRow("silence") << "silence" << int(FaultKind::Silence) << 0;
    QTest::newRow("late default") << "late" << int(FaultKind::Late) << 2100;
    QTest::newRow("late 2100") << "late 2100" << int(FaultKind::Late) << 2100;
    QTest::newRow("late:300") << "late:300" << int(FaultKind::Late) << 300;
    QTest::newRow("vanish 3000") << "vanish 3000" << int(FaultKind::Vanish) << 3000;
    QTest::newRow("exception default busy") << "exception" << int(FaultKind::Exception) << 6;
    QTest::newRow("exception 4") << "exception 4" << int(FaultKind::Exception) << 4;
    QTest::newRow("unknown") << "gremlins" << -1 << 0;
    QTest::newRow("argument where none goes") << "corrupt 5" << -1 << 0;
    QTest::newRow("negative delay") << "late -5" << -1 << 0;
}

void TestLineFaults::faultTexts() {
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(int, arg);
    const auto f = parseFault(text.toStdString());
    QCOMPARE(f.has_value(), kind >= 0);
    if (f) {
        QCOMPARE(int(f->kind), kind);
        QCOMPARE(f->arg, arg);
    }
}

// Runs one plan through a series of commands, so each step starts from the trigger and fault left
// by the one before.
void TestLineFaults::planTriggers() {
    FaultPlan plan;
    std::string error;
    QCOMPARE(plan.next().kind, FaultKind::None);
    QVERIFY(plan.apply("fault corrupt", error));
    QCOMPARE(plan.next().kind, FaultKind::Corrupt); // every request by default
    QCOMPARE(plan.next().kind, FaultKind::Corrupt);
    QVERIFY(plan.apply("every 3", error));
    QString pattern;
    for (int i = 0; i < 9; ++i)
        pattern += plan.next().kind == FaultKind::None ? '.' : 'X';
    QCOMPARE(pattern, QString("..X..X..X"));
    // The trigger is set before the fault, and the single shot is still there for the new fault:
    // the first request gets it and the second gets none.
    QVERIFY(plan.apply("once", error));
    QVERIFY(plan.apply("fault late 50", error));
    QCOMPARE(plan.next(), (Fault{FaultKind::Late, 50}));
    QCOMPARE(plan.next().kind, FaultKind::None);
    QVERIFY(plan.apply("always", error));
    QVERIFY(plan.apply("fault none", error));
    QCOMPARE(plan.next().kind, FaultKind::None);
}

// Each line must be refused with a message. Besides unknown words these are values out of range: a
// period of 0, a probability above 1 and a negative seed.
void TestLineFaults::planRefusesNonsense_data() {
    QTest::addColumn<QString>("line");
    QTest::newRow("empty") << "";
    QTest::newRow("every 0") << "every 0";
    QTest::newRow("every x") << "every x";
    QTest::newRow("probability 1.5") << "probability 1.5";
    QTest::newRow("probability without number") << "probability seed 3";
    QTest::newRow("bad seed") << "probability 0.5 seed -1";
    QTest::newRow("unknown fault") << "fault fire";
    QTest::newRow("unknown command") << "explode";
}

void TestLineFaults::planRefusesNonsense() {
    QFETCH(QString, line);
    FaultPlan plan;
    std::string error;
    QVERIFY(!plan.apply(line.toStdString(), error));
    QVERIFY(!error.empty());
}

// The same seed must repeat the same hits, so that a failing run can be replayed, and another seed
// must give others.
void TestLineFaults::seededProbabilityRepeats() {
    const auto run = [](const char* seed) {
        FaultPlan plan;
        std::string error;
        plan.apply("fault silence", error);
        plan.apply(std::string("probability 0.25 seed ") + seed, error);
        QString hits;
        for (int i = 0; i < 2000; ++i)
            hits += plan.next().kind == FaultKind::Silence ? 'X' : '.';
        return hits;
    };
    const QString a = run("42");
    QCOMPARE(run("42"), a);
    QVERIFY(run("43") != a);
    const auto count = a.count('X');
    // 2000 requests at 0.25 give about 500 hits with a standard deviation near 19, so the limits
    // lie about five deviations away.
    QVERIFY2(count > 400 && count < 600, qPrintable(QString::number(count)));
}

void TestLineFaults::serverAnswersAsTheMeter() {
    Server s;
    const Bytes reply = s.reply(kReadPollBlock);
    QCOMPARE(reply.size(), std::size_t(205));
    QVERIFY(crcGood(reply));
    QCOMPARE(int(reply[0]), 15);
    QCOMPARE(int(reply[2]), 200);
    for (int r = 0; r < 100; ++r)
        QCOMPARE(int(reply[3 + 2 * r] << 8 | reply[4 + 2 * r]),
                 int(s.model.holding(std::uint16_t(4096 + r))));

    // The address write is answered from the old address; later frames must
    // use the new one.
    QCOMPARE(qbytes(s.reply(kWriteAddress20)), qbytes(withCrc({15, 16, 0x10, 0x00, 0x00, 0x01})));
    QCOMPARE(s.model.address(), 20);
    QVERIFY(!s.server.receive(kReadPollBlock).forUs);
    // Two input registers make a reply of 3 + 4 + 2 = 9 bytes; the slave is now 20.
    QCOMPARE(s.reply(withCrc({20, 4, 0x10, 0x7E, 0x00, 0x02})).size(), std::size_t(9));

    // A value out of range: exception 3 and nothing changes.
    QCOMPARE(qbytes(s.reply(withCrc({20, 16, 0x10, 0x01, 0x00, 0x01, 0x02, 0x00, 0x07}))),
             qbytes(withCrc({20, 0x90, 3})));
    // The refused value 7 was meant for the baud register, so the rate must still be the starting
    // one. In the exception reply the function code has its top bit set: 0x10 becomes 0x90.
    QCOMPARE(s.model.baud(), 19200);
    // Function codes the meter does not know.
    QCOMPARE(qbytes(s.reply(withCrc({20, 1, 0x00, 0x00, 0x00, 0x01}))),
             qbytes(withCrc({20, 0x81, 1})));
}

void TestLineFaults::serverRefusesBadFrames_data() {
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("forUs");
    Bytes badCrc = kReadPollBlock;
    // Flipping one bit of the last byte damages only the CRC; address, function and length stay
    // right.
    badCrc.back() ^= 1;
    const Bytes shortFrame(kReadPollBlock.begin(), kReadPollBlock.end() - 3);
    Bytes longFrame = kReadPollBlock;
    longFrame.push_back(0);
    QTest::newRow("bad CRC") << qbytes(badCrc) << true;
    QTest::newRow("short") << qbytes(shortFrame) << true;
    QTest::newRow("trailing byte") << qbytes(longFrame) << true;
    QTest::newRow("another slave") << qbytes(withCrc({16, 3, 0x10, 0x00, 0x00, 1})) << false;
}

void TestLineFaults::serverRefusesBadFrames() {
    QFETCH(QByteArray, frame);
    QFETCH(bool, forUs);
    Server s;
    const auto got = s.server.receive(Bytes(frame.begin(), frame.end()));
    QCOMPARE(got.forUs, forUs);
    QVERIFY(got.request.empty());
    // An error is expected exactly when the frame carries the meter's address. A frame for another
    // slave is normal traffic and is passed over without one.
    QCOMPARE(!got.error.empty(), forUs);
    // The server is not left out of step: the next good frame is answered.
    QCOMPARE(s.reply(kReadPollBlock).size(), std::size_t(205));
}

// Every damaged form is compared with one good 205-byte reply, so that each differs from it only
// in the intended way.
void TestLineFaults::damagedReplies() {
    Server s;
    const Bytes good = s.reply(kReadPollBlock);

    const Bytes corrupt = corruptReply(good);
    QCOMPARE(corrupt.size(), good.size());
    QCOMPARE(int(corrupt[0]), 15); // the address still matches
    QVERIFY(!crcGood(corrupt));

    const Bytes foreign =
        s.reply(kReadPollBlock, MeterServer::Shape::ForeignAddress, foreignAddress(15));
    QCOMPARE(int(foreign[0]), 16);
    // The CRC is good here, so only the address check can tell the tool that the reply is not from
    // its meter.
    QVERIFY(crcGood(foreign));
    QCOMPARE(foreign.size(), good.size());
    // 247 is the highest slave address in Modbus, so the neighbour address wraps to 1.
    QCOMPARE(int(foreignAddress(247)), 1);

    // Half of 205 bytes, rounded down, and the bytes kept are the first ones.
    QCOMPARE(truncateReply(good).size(), std::size_t(102));
    QVERIFY(Bytes(good.begin(), good.begin() + 102) == truncateReply(good));

    // An exception reply does not act: the address stays.
    QCOMPARE(qbytes(s.reply(kWriteAddress20, MeterServer::Shape::Exception, 6)),
             qbytes(withCrc({15, 0x90, 6})));
    QCOMPARE(s.model.address(), 15);
    // For these two kinds the request must leave the meter unchanged; for the two below it takes
    // effect although the tool gets a bad or late reply.
    QVERIFY(!meterActs(FaultKind::Silence) && !meterActs(FaultKind::Vanish));
    QVERIFY(meterActs(FaultKind::Corrupt) && meterActs(FaultKind::Late));
}

void TestLineFaults::wireLogLines() {
    // The last two bytes are CR and LF: in hex they cannot break the one-line form of the log.
    // Times are nanoseconds, shown as milliseconds with three decimals.
    const Bytes frame{0x0F, 0x03, 0x0D, 0x0A};
    QCOMPARE(QString::fromStdString(wireLogLine(1234567891234, "rx", frame)),
             QString("1234567.891 rx 0F 03 0D 0A"));
    QCOMPARE(QString::fromStdString(wireLogNote(5'000'000, "fault corrupt")),
             QString("5.000 -- fault corrupt"));
}

QTEST_APPLESS_MAIN(TestLineFaults)
#include "tst_line_faults.moc"

// The meter search: its combinations and time floor, its probes against
// scripted meters (two slaves, foreign and damaged replies, a refusing meter)
// and against the simulated meter over a pseudo-terminal (an odd address and
// speed, cancel, a vanishing device, noise).
#include "fake_serial_port.h"
#include "modbus/qt_serial_port.h"
#include "modbus/qt_timing.h"
#include "ports/meter_scan.h"
#include "sim_process.h"
#include "wire_frames.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <map>

using kvtest::FakeSerialPort;

namespace {

// The serial-number block (input 4096 x20) with `serial` in registers 4108..4115.
QByteArray serialBlock(const QByteArray& serial) {
    QByteArray data(40, '\0');
    data.replace(24, serial.size(), serial);
    return data;
}

// Scripted meters on one line, each at its address and line settings.
struct Meter {
    QString settings = QStringLiteral("9600,n,8,1");
    QByteArray serial = "SN-A";
    enum class Reply {
        Good,
        Foreign,
        BadCrc,
        WrongFunction,
        WrongCount,
        Exception,
        ForeignException,
        NoiseOnly
    } reply = Reply::Good;
    std::uint32_t turnaroundMs = 5;
};

struct ScriptedLine {
    kvtest::LineRig rig;
    std::map<int, Meter> meters;

    ScriptedLine() {
        rig.pump.processQtEvents = false;
        rig.port.byteUs = 1000;
        rig.port.signalsArrival = true;
        rig.port.setPortOpen(false);
        rig.port.responder = [this](const QByteArray& req) -> std::vector<FakeSerialPort::Chunk> {
            const auto it = meters.find(std::uint8_t(req[0]));
            if (it == meters.end() || it->second.settings != rig.port.settings()) return {};
            const Meter& m = it->second;
            QByteArray reply = kvtest::readReply(req, serialBlock(m.serial));
            switch (m.reply) {
            case Meter::Reply::Good:
                break;
            case Meter::Reply::Foreign: // answers for the next address, good CRC
                reply[0] = char(std::uint8_t(req[0]) + 1);
                reply = kvtest::withCrc(reply.left(reply.size() - 2));
                break;
            case Meter::Reply::BadCrc:
                reply[10] = char(reply[10] ^ 0x5A);
                break;
            case Meter::Reply::WrongFunction: // whole and checked, but a holding read's
                reply[1] = 3;
                reply = kvtest::withCrc(reply.left(reply.size() - 2));
                break;
            case Meter::Reply::WrongCount: // whole and checked, a byte count of 38
                reply[2] = 38;
                reply = kvtest::withCrc(reply.left(reply.size() - 2));
                break;
            case Meter::Reply::Exception:
                reply = kvtest::withCrc(req.left(1) + QByteArray("\x84\x02", 2));
                break;
            case Meter::Reply::ForeignException: // refuses for the next address
                reply = kvtest::withCrc(QByteArray(1, char(std::uint8_t(req[0]) + 1)) +
                                        QByteArray("\x84\x02", 2));
                break;
            case Meter::Reply::NoiseOnly:
                reply = QByteArray("\x13\x37\x00\xff", 4);
                break;
            }
            return {{m.turnaroundMs + 8, reply}};
        };
    }

    kv::ScanReport scan(const kv::ScanPlan& plan,
                        std::vector<kv::ScanProgress>* progress = nullptr) {
        kv::MeterScan scan(rig.port, rig.clock, rig.pump);
        return scan.run(plan, {[progress](const kv::ScanProgress& p) {
                                   if (progress) progress->push_back(p);
                               },
                               {}});
    }
};

kv::ScanPlan smallPlan(int first, int last) {
    kv::ScanPlan p;
    p.firstAddress = first;
    p.lastAddress = last;
    return p;
}

std::vector<kvtest::ReadRequest> reads(const std::vector<kvtest::WireEntry>& wire) {
    std::vector<kvtest::ReadRequest> out;
    for (const auto& e : wire)
        if (e.fromTool()) out.push_back(kvtest::readRequestOf(e.bytes));
    return out;
}

} // namespace

class TestMeterScan : public QObject {
    Q_OBJECT
  private slots:
    // What a plan tries and how long it takes at least.
    void combinationsGoLineSettingByLineSetting();
    void silentProbeFloor_data();
    void silentProbeFloor();
    void timeLeftFollowsTheProbesSoFar();

    // Scripted meters.
    void findsEverySlaveOnTheLine();
    void repliesThatAreNoHit_data();
    void repliesThatAreNoHit();
    void aRefusingMeterIsFound();
    void aSlowReplyIsNeverLost_data();
    void aSlowReplyIsNeverLost();
    void portThatDoesNotOpenIsReported();

    // The simulated meter.
    void findsTheMeterAtAnOddAddressAndSpeed();
    void cancelEndsWithinOneProbe();
    void vanishingDeviceEndsTheSearch();
    void aSlowMeterIsNamedNotLost();
    void lineFaultsMakeNoFalseHit_data();
    void lineFaultsMakeNoFalseHit();
};

void TestMeterScan::combinationsGoLineSettingByLineSetting() {
    kv::ScanPlan p = smallPlan(5, 7);
    const auto all = kv::scanCombinations(p);
    QCOMPARE(all.size(), std::size_t(12));
    QCOMPARE(all.front(), (kv::ScanCombination{5, 9600, 1}));
    QCOMPARE(all[3], (kv::ScanCombination{5, 9600, 2}));
    QCOMPARE(all.back(), (kv::ScanCombination{7, 19200, 2}));
    p.bauds = {19200};
    p.stopBits = {2};
    QCOMPARE(kv::scanCombinations(p).size(), std::size_t(3));
    p.firstAddress = 8;
    QVERIFY(kv::scanCombinations(p).empty());
    QVERIFY(kv::scanCombinations(kv::ScanPlan{}).size() == 1000);
}

void TestMeterScan::silentProbeFloor_data() {
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<int>("allowanceMs");
    QTest::addColumn<qint64>("us");
    // 12 ms silence + 8 request bytes of 10 or 11 bits + the allowance.
    QTest::newRow("9600 1") << 9600 << 1 << 50 << qint64(12000 + 8333 + 50000);
    QTest::newRow("9600 2") << 9600 << 2 << 50 << qint64(12000 + 9166 + 50000);
    QTest::newRow("19200 1") << 19200 << 1 << 50 << qint64(12000 + 4166 + 50000);
    QTest::newRow("19200 2, 20 ms") << 19200 << 2 << 20 << qint64(12000 + 4583 + 20000);
}

void TestMeterScan::silentProbeFloor() {
    QFETCH(int, baud);
    QFETCH(int, stopBits);
    QFETCH(int, allowanceMs);
    QFETCH(qint64, us);
    QCOMPARE(kv::silentProbeUs({1, baud, stopBits}, std::uint32_t(allowanceMs)), us);
}

void TestMeterScan::timeLeftFollowsTheProbesSoFar() {
    const kv::ScanPlan full;
    const auto all = kv::scanCombinations(full);
    // The whole default search: about 68.6 s at the least.
    const std::int64_t floor = kv::scanFloorUs(all, 0, full.allowanceMs);
    QVERIFY2(floor > 68'000'000 && floor < 69'000'000, qPrintable(QString::number(floor)));
    QCOMPARE(kv::scanFloorUs(all, all.size(), 50), std::int64_t(0));
    QCOMPARE(kv::scanTimeLeftUs(0, 0, 1000), std::int64_t(1000));
    QCOMPARE(kv::scanTimeLeftUs(100, 110, 1000), std::int64_t(1100));
    QCOMPARE(kv::scanTimeLeftUs(100, 90, 1000), std::int64_t(1000)); // never below the floor
}

void TestMeterScan::findsEverySlaveOnTheLine() {
    ScriptedLine line;
    line.meters[5] = {QStringLiteral("9600,n,8,2"), "SN-FIVE", Meter::Reply::Good, 5};
    line.meters[9] = {QStringLiteral("19200,n,8,1"), "KV4870SN00000009", Meter::Reply::Good, 30};
    std::vector<kv::ScanProgress> progress;
    const kv::ScanReport r = line.scan(smallPlan(4, 10), &progress);

    QCOMPARE(r.end, kv::ScanEnd::Finished);
    QCOMPARE(r.probes, std::size_t(28));
    QCOMPARE(r.hits.size(), std::size_t(2));
    QCOMPARE(r.hits[0].at, (kv::ScanCombination{5, 9600, 2}));
    QCOMPARE(r.hits[0].serial, QStringLiteral("SN-FIVE"));
    QCOMPARE(r.hits[1].at, (kv::ScanCombination{9, 19200, 1}));
    QCOMPARE(r.hits[1].serial, QStringLiteral("KV4870SN00000009"));
    QVERIFY(r.hits[1].responseUs > r.hits[0].responseUs); // the slower meter
    QCOMPARE(kv::scanSummary(smallPlan(4, 10), r),
             QStringLiteral("2 meters found: address 5 at 9600 baud (stop bits 2); address 9 at "
                            "19200 baud (stop bits 1)."));
    QVERIFY(!line.rig.port.portOpen());

    // Each combination once: one request, the designed read, at its address.
    QCOMPARE(line.rig.port.sent.size(), std::size_t(28));
    for (std::size_t i = 0; i < line.rig.port.sent.size(); ++i) {
        const QByteArray& f = line.rig.port.sent[i].frame;
        QCOMPARE(kvtest::readRequestOf(f), (kvtest::ReadRequest{int(4 + i % 7), 4, 4096, 20}));
        QCOMPARE(f, kvtest::withCrc(f.left(6)));
    }
    // The port's settings change only between the line settings.
    QCOMPARE(line.rig.port.settingsWritten,
             (QStringList{"9600,n,8,1", "9600,n,8,2", "19200,n,8,1", "19200,n,8,2"}));
    // A silent probe ends at its floor (the scripted line: 1 ms a byte).
    const std::uint32_t gap = line.rig.port.sent[2].atMs - line.rig.port.sent[1].atMs;
    QVERIFY2(gap >= 12 + 8 + 50 && gap <= 12 + 8 + 50 + 3, qPrintable(QString::number(gap)));
    // Progress before every probe, with the time left going down.
    QCOMPARE(progress.size(), std::size_t(28));
    QCOMPARE(progress.back().index, std::size_t(27));
    QVERIFY(progress.front().timeLeftUs > progress.back().timeLeftUs);
}

void TestMeterScan::repliesThatAreNoHit_data() {
    QTest::addColumn<int>("reply");
    QTest::addColumn<int>("foreign");
    QTest::addColumn<int>("damaged");
    QTest::addColumn<QString>("note");
    const QString foreignNote = "1 reply came from an address other than the one asked";
    const QString damagedNote = "1 probe met damaged bytes";
    QTest::newRow("reply from another address")
        << int(Meter::Reply::Foreign) << 1 << 0 << foreignNote;
    // Five bytes the link times out on: still a reply, from the wrong meter.
    QTest::newRow("exception reply from another address")
        << int(Meter::Reply::ForeignException) << 1 << 0 << foreignNote;
    QTest::newRow("bad CRC") << int(Meter::Reply::BadCrc) << 0 << 1 << damagedNote;
    // The link checks the address and the CRC only.
    QTest::newRow("wrong function") << int(Meter::Reply::WrongFunction) << 0 << 1 << damagedNote;
    QTest::newRow("wrong byte count") << int(Meter::Reply::WrongCount) << 0 << 1 << damagedNote;
    QTest::newRow("noise") << int(Meter::Reply::NoiseOnly) << 0 << 1 << damagedNote;
}

void TestMeterScan::repliesThatAreNoHit() {
    QFETCH(int, reply);
    QFETCH(int, foreign);
    QFETCH(int, damaged);
    QFETCH(QString, note);
    ScriptedLine line;
    line.meters[7] = {QStringLiteral("9600,n,8,1"), "SN", Meter::Reply(reply), 5};
    kv::ScanPlan plan = smallPlan(6, 8);
    const kv::ScanReport r = line.scan(plan);
    QCOMPARE(r.end, kv::ScanEnd::Finished);
    QVERIFY(r.hits.empty());
    QCOMPARE(r.foreignReplies, foreign);
    QCOMPARE(r.damagedReplies, damaged);
    const QString summary = kv::scanSummary(plan, r);
    QVERIFY2(summary.contains("No meter answered on port 3"), qPrintable(summary));
    QVERIFY2(summary.contains(note + (foreign ? " (another slave answering for it?); not "
                                                "counted as found."
                                              : " (noise, a bad check or a cut-off reply); not "
                                                "counted as found.")),
             qPrintable(summary));
    QVERIFY2(!summary.contains(foreign ? "damaged" : "other than the one asked"),
             qPrintable(summary));
    QVERIFY(!line.rig.port.portOpen());
}

void TestMeterScan::aRefusingMeterIsFound() {
    ScriptedLine line;
    line.meters[3] = {QStringLiteral("19200,n,8,2"), "", Meter::Reply::Exception, 5};
    const kv::ScanReport r = line.scan(smallPlan(2, 4));
    QCOMPARE(r.hits.size(), std::size_t(1));
    QCOMPARE(r.hits[0].at, (kv::ScanCombination{3, 19200, 2}));
    QCOMPARE(r.hits[0].exceptionCode, 2);
}

void TestMeterScan::aSlowReplyIsNeverLost_data() {
    QTest::addColumn<int>("turnaroundMs");
    // From inside the allowance, past it into the next probe's wait, and
    // into the rest between two probes (where the next request would have
    // thrown it away) and beyond: found or named late, never lost.
    for (int ms = 20; ms <= 140; ms += 4)
        QTest::addRow("%d ms", ms) << ms;
}

void TestMeterScan::aSlowReplyIsNeverLost() {
    QFETCH(int, turnaroundMs);
    ScriptedLine line;
    line.meters[5] = {QStringLiteral("19200,n,8,1"), "SN-SLOW", Meter::Reply::Good,
                      std::uint32_t(turnaroundMs)};
    kv::ScanPlan plan = smallPlan(4, 9);
    plan.bauds = {19200};
    plan.stopBits = {1};
    plan.allowanceMs = 40;
    const kv::ScanReport r = line.scan(plan);
    QCOMPARE(r.end, kv::ScanEnd::Finished);
    QCOMPARE(int(r.hits.size()) + r.lateReplies, 1);
    QCOMPARE(r.foreignReplies, 0);
    QCOMPARE(r.damagedReplies, 0);
    if (!r.hits.empty()) QCOMPARE(r.hits[0].at.address, 5);
}

void TestMeterScan::portThatDoesNotOpenIsReported() {
    ScriptedLine line;
    line.rig.port.failOpen = true;
    const kv::ScanPlan plan = smallPlan(1, 3);
    const kv::ScanReport r = line.scan(plan);
    QCOMPARE(r.end, kv::ScanEnd::PortFailed);
    QCOMPARE(r.probes, std::size_t(0));
    QVERIFY(line.rig.port.sent.empty());
    QVERIFY(kv::scanSummary(plan, r).contains("/dev/ttyS2: no such device."));
}

namespace {

// The real port, clock and pump on the simulated meter's pseudo-terminal.
// The simulated meter shares the machine with the other tests: an allowance
// that a loaded machine cannot miss, where timing is not what is tested.
constexpr std::uint32_t kGenerousMs = 400;

struct SimLine {
    kvtest::SimProcess sim;
    kv::QtSerialPort port;
    kv::SteadyClock clock;
    kv::QtEventPump pump;
    bool start(const QStringList& args) {
        return sim.startAsPort3(args); // KV4870_COM3 names its link
    }
};

} // namespace

void TestMeterScan::findsTheMeterAtAnOddAddressAndSpeed() {
    SimLine line;
    if (kvtest::SimProcess::binary().isEmpty()) QSKIP("the simulated meter has not been built");
    QVERIFY(line.start(
        {"--address", "7", "--baud", "9600", "--stop-bits", "2", "--serial", "ODD-7-9600"}));
    kv::MeterScan scan(line.port, line.clock, line.pump);
    kv::ScanPlan plan = smallPlan(6, 8);
    plan.allowanceMs = kGenerousMs;
    const kv::ScanReport r = scan.run(plan, {});
    QCOMPARE(r.end, kv::ScanEnd::Finished);
    QCOMPARE(r.probes, std::size_t(12));
    // A receiver looks at the first stop bit only, so the meter also takes the
    // requests sent with one: it is found at both settings of its speed.
    QCOMPARE(r.hits.size(), std::size_t(2));
    QCOMPARE(r.hits[0].at, (kv::ScanCombination{7, 9600, 1}));
    QCOMPARE(r.hits[1].at, (kv::ScanCombination{7, 9600, 2}));
    QCOMPARE(r.hits[1].serial, QStringLiteral("ODD-7-9600"));
    QCOMPARE(kv::scanSummary(plan, r),
             QStringLiteral("1 meter found: address 7 at 9600 baud (stop bits 1 and 2)."));
    QVERIFY(!line.port.portOpen());
    // The meter heard each of the 12 requests once, the designed read.
    const auto wire = reads(kvtest::readWireEntries(line.sim.wireLogPath()));
    QCOMPARE(wire.size(), std::size_t(12));
    QCOMPARE(wire[4], (kvtest::ReadRequest{7, 4, 4096, 20}));
}

void TestMeterScan::cancelEndsWithinOneProbe() {
    SimLine line;
    if (kvtest::SimProcess::binary().isEmpty()) QSKIP("the simulated meter has not been built");
    QVERIFY(line.start({"--address", "200"}));
    kv::MeterScan scan(line.port, line.clock, line.pump);
    // The operator's Cancel arrives as an event while the fourth probe waits
    // (counted in probes, not in time, so a loaded machine sees the same).
    kv::MeterScan::Callbacks callbacks;
    callbacks.progress = [&](const kv::ScanProgress& p) {
        if (p.index == 3) QTimer::singleShot(0, [&] { scan.cancel(); });
    };
    const kv::ScanReport r = scan.run(smallPlan(1, 250), callbacks);
    QCOMPARE(r.end, kv::ScanEnd::Cancelled);
    // The fourth probe is cut short, before or after its request went out;
    // no further one is sent.
    QVERIFY2(r.probes == 3 || r.probes == 4, qPrintable(QString::number(r.probes)));
    QVERIFY(r.hits.empty());
    QVERIFY(!line.port.portOpen());
    QVERIFY(kv::scanSummary(smallPlan(1, 250), r).startsWith("Search cancelled at address"));
}

void TestMeterScan::vanishingDeviceEndsTheSearch() {
    SimLine line;
    if (kvtest::SimProcess::binary().isEmpty()) QSKIP("the simulated meter has not been built");
    QVERIFY(line.start({"--address", "4", "--fault", "vanish:3000"}));
    kv::MeterScan scan(line.port, line.clock, line.pump);
    kv::ScanPlan plan = smallPlan(3, 40);
    plan.bauds = {19200};
    const kv::ScanReport r = scan.run(plan, {});
    QCOMPARE(r.end, kv::ScanEnd::DeviceGone);
    QVERIFY(r.hits.empty());
    QVERIFY2(r.probes < 10, qPrintable(QString::number(r.probes)));
    QVERIFY(!line.port.portOpen());
    const QString summary = kv::scanSummary(plan, r);
    QVERIFY2(summary.contains("went away during the search"), qPrintable(summary));
}

void TestMeterScan::lineFaultsMakeNoFalseHit_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("hits");
    QTest::addColumn<bool>("foreign");
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<int>("exception");
    // Random bytes after the good reply: found once, and nothing at the next address.
    QTest::newRow("noise") << "noise" << 1 << false << false << 0;
    QTest::newRow("reply from the next address") << "foreign" << 0 << true << false << 0;
    QTest::newRow("bad CRC") << "corrupt" << 0 << false << true << 0;
    QTest::newRow("half a reply") << "truncate" << 0 << false << true << 0;
    // A refusing meter is found, with its code (0x0B).
    QTest::newRow("exception 11") << "exception:11" << 1 << false << false << 11;
}

void TestMeterScan::lineFaultsMakeNoFalseHit() {
    QFETCH(QString, fault);
    QFETCH(int, hits);
    QFETCH(bool, foreign);
    QFETCH(bool, damaged);
    QFETCH(int, exception);
    SimLine line;
    if (kvtest::SimProcess::binary().isEmpty()) QSKIP("the simulated meter has not been built");
    QVERIFY(line.start({"--address", "11", "--fault", fault}));
    kv::MeterScan scan(line.port, line.clock, line.pump);
    kv::ScanPlan plan = smallPlan(10, 12);
    plan.bauds = {19200};
    plan.stopBits = {1};
    // Time enough for a loaded machine: what is judged here is the bytes.
    plan.allowanceMs = kGenerousMs;
    const kv::ScanReport r = scan.run(plan, {});
    QCOMPARE(r.end, kv::ScanEnd::Finished);
    QCOMPARE(int(r.hits.size()), hits);
    if (hits) {
        QCOMPARE(r.hits[0].at, (kv::ScanCombination{11, 19200, 1}));
        QCOMPARE(r.hits[0].exceptionCode, exception);
    }
    QCOMPARE(r.foreignReplies > 0, foreign);
    QCOMPARE(r.damagedReplies > 0, damaged);
    QVERIFY(!line.port.portOpen());
}

void TestMeterScan::aSlowMeterIsNamedNotLost() {
    SimLine line;
    if (kvtest::SimProcess::binary().isEmpty()) QSKIP("the simulated meter has not been built");
    // The meter answers 150 ms after each request; the search allows 40.
    QVERIFY(line.start({"--address", "5", "--turnaround-ms", "150"}));
    kv::MeterScan scan(line.port, line.clock, line.pump);
    kv::ScanPlan plan = smallPlan(4, 12);
    plan.bauds = {19200};
    plan.stopBits = {1};
    plan.allowanceMs = 40;
    const kv::ScanReport r = scan.run(plan, {});
    QCOMPARE(r.end, kv::ScanEnd::Finished);
    // Its reply comes during a later probe's wait, naming address 5: late,
    // neither a find at the address asked then nor another slave.
    QVERIFY(r.hits.empty());
    QCOMPARE(r.lateReplies, 1);
    QCOMPARE(r.foreignReplies, 0);
    QCOMPARE(r.damagedReplies, 0);
    const QString summary = kv::scanSummary(plan, r);
    QVERIFY2(summary.contains("No meter answered"), qPrintable(summary));
    // With the reply's time from its request: 150 ms and what the line adds.
    QVERIFY2(summary.contains(QRegularExpression(
                 "1 reply came after the 40 ms allowed \\((1[5-9]\\d|[2-9]\\d\\d) ms after the "
                 "request; a slow meter or gateway\\?\\); not counted as found. Search again "
                 "with a longer response allowance.")),
             qPrintable(summary));
    QVERIFY(r.slowestLateUs >= 150'000);

    // With the time it needs it is found.
    plan.allowanceMs = kGenerousMs;
    plan.lastAddress = 5;
    const kv::ScanReport again = scan.run(plan, {});
    QCOMPARE(again.hits.size(), std::size_t(1));
    QCOMPARE(again.hits[0].at.address, 5);
    QCOMPARE(again.lateReplies, 0);
}

QTEST_GUILESS_MAIN(TestMeterScan)
#include "tst_meter_scan.moc"

#include "polling/poll_cycle.h"

#include "fake_serial_port.h"
#include "modbus/modbus_link.h"
#include "polling/poll_block_decode.h"
#include "polling/poll_reads_decode.h"

#include <QMap>
#include <QTest>
#include <array>
#include <functional>

namespace {

constexpr std::array<const char*, 16> kCommandNames{
    "SetTime",       "Modbus_Add",  "Modbus_BaudRate", "Change_StopBit", "CT_Ratio",  "PT_Ratio",
    "Dis_MFGSerial", "Scroll_Time", "Display_Item",    "LP_G1_Set",      "LP_G2_Set", "Clr_G1_Data",
    "Clr_G2_Data",   "Clr_kWh",     "ChangeWiring",    "change_VT"};

// Each writer writes one register at 0x3000 + its place in the service order,
// so the wire shows which command went out.
constexpr std::uint16_t kWriterRegisterBase = 0x3000;

const QStringList kNineReads{"read 3 4096 100", "read 3 4196 50", "read 4 4096 20",
                             "read 4 4224 90",  "read 4 4480 22", "read 4 4222 2",
                             "read 4 4308 30",  "read 3 4129 2",  "read 3 17554 2"};

const QString kGiveUp = QStringLiteral("Communication Error! Retry 5 times!");
const QString kDroppedSetTime =
    QStringLiteral("Off line while sending \"Time Setting\": check whether the meter took it");

std::uint16_t field(const QByteArray& frame, int hi) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(frame[hi]) << 8 |
                                      static_cast<std::uint8_t>(frame[hi + 1]));
}

// A request as the tests name it: "read <fc> <start> <quantity>" or "write <command>".
QString describe(const QByteArray& frame) {
    const int fc = static_cast<std::uint8_t>(frame[1]);
    if (fc == 16)
        return QStringLiteral("write ") + kCommandNames.at(field(frame, 2) - kWriterRegisterBase);
    return QStringLiteral("read %1 %2 %3").arg(fc).arg(field(frame, 2)).arg(field(frame, 4));
}

// The meter: registers default to 0; any request the test names in `silentTo`
// gets no reply.
struct FakeMeter {
    QMap<int, std::uint16_t> holding;
    QMap<int, std::uint16_t> input;
    QStringList silentTo;
    bool silentToWrites = false;
    std::uint32_t replyDelayMs = 0;

    std::vector<kvtest::FakeSerialPort::Chunk> reply(const QByteArray& request) const {
        const QString what = describe(request);
        if (silentTo.contains(what) || (silentToWrites && what.startsWith("write"))) return {};
        if (request[1] == 16) return {{replyDelayMs, kvtest::writeReply(request)}};
        const auto& regs = request[1] == 3 ? holding : input;
        QByteArray data;
        for (int r = field(request, 2); r < field(request, 2) + field(request, 4); ++r) {
            data.append(static_cast<char>(regs.value(r) >> 8));
            data.append(static_cast<char>(regs.value(r) & 0xFF));
        }
        return {{replyDelayMs, kvtest::readReply(request, data)}};
    }
};

// The window's side of a pass, recorded as a list of events.
class RecordingHost final : public kv::PollHost {
  public:
    RecordingHost(const std::uint16_t& address, bool& displayItemRefresh)
        : address_(address), displayItemRefresh_(displayItemRefresh) {}

    kv::ModbusLink* link = nullptr;
    QStringList events;
    QString text6;
    std::optional<kv::PollBlockTexts> lastBlock;
    std::optional<kv::PhaseEnergyTexts> lastPhaseEnergy;
    bool enabled = true;
    int scheduled = 0;
    std::vector<kv::PassReadings> passes;
    std::vector<kv::MeterValues> values; // as the pass decoded them, once

    void setOnlineText(const QString& text) override { events << "online " + text; }
    void Decode_Poll_Block(const kv::MeterValues& values) override {
        events << "block";
        lastBlock = kv::pollBlockTexts(values, displayItemRefresh_, u'.');
        if (lastBlock->parameters.txt_Display_Item) displayItemRefresh_ = false;
    }
    void showFrequency(const QString& text) override { events << "frequency " + text; }
    void Decode_Phase_Energy(const kv::MeterValues& values) override {
        events << "phase energy";
        lastPhaseEnergy = kv::phaseEnergyTexts(values, {}, u'.');
    }
    void Refresh_LP_Interval_Lists() override { events << "refresh"; }
    void setText6(const QString& text) override {
        events << "Text6 " + text;
        text6 = text;
    }
    void showRatios(const QString& pt, const QString& ct) override {
        events << "ratios " + pt + " " + ct;
    }
    void showPtRatio2(const QString& text) override { events << "pt2 " + text; }
    void runWriter(kv::PendingCommand command) override {
        const auto place = static_cast<std::uint16_t>(command);
        events << QStringLiteral("writer ") + kCommandNames.at(place);
        const std::uint16_t value = 1;
        link->Modbus_Write(address_, kWriterRegisterBase + place, 1, {&value, 1});
    }
    bool pollingEnabled() const override { return enabled; }
    void scheduleNextPass() override { ++scheduled; }
    void passEnded(const kv::PassReadings& readings, const kv::MeterValues& v) override {
        passes.push_back(readings);
        values.push_back(v);
    }

  private:
    const std::uint16_t& address_;
    bool& displayItemRefresh_;
};

// A link on a fake port, a recording host and the poll cycle between them.
// Going off line does what the window's On Line click does: the flag falls
// and the port closes.
struct Rig : kvtest::LineRig {
    FakeMeter meter;
    kv::PendingFlags flags;
    bool displayItemRefresh = false;
    int giveUps = 0;
    RecordingHost host{address, displayItemRefresh};
    kv::ModbusLink link{port, clock, pump, isOnLine,
                        kv::ModbusLink::Hooks{[this](const QString& s) { host.setText6(s); },
                                              [this] {
                                                  ++giveUps;
                                                  goOffLine();
                                              }}};
    kv::PollCycle poll{link, isOnLine, address, flags, displayItemRefresh, host};

    Rig() {
        host.link = &link;
        port.responder = [this](const QByteArray& r) { return meter.reply(r); };
    }
    void goOffLine() {
        isOnLine = false;
        port.setPortOpen(false);
    }
    void goOnLine() {
        isOnLine = true;
        port.setPortOpen(true);
    }
    QStringList requests() const {
        QStringList out;
        for (const auto& s : port.sent)
            out << describe(s.frame);
        return out;
    }
    void raise(const QStringList& commands) {
        for (const QString& c : commands)
            flags.*kv::kFlagServiceOrder.at(commandIndex(c)).flag = true;
    }
    QStringList raised() const {
        QStringList out;
        for (const auto& e : kv::kFlagServiceOrder)
            if (flags.*e.flag) out << kCommandNames.at(static_cast<std::size_t>(e.command));
        return out;
    }
    static std::size_t commandIndex(const QString& name) {
        for (std::size_t i = 0; i < kCommandNames.size(); ++i)
            if (name == kCommandNames[i]) return i;
        qFatal("unknown command");
    }
};

QStringList repeated(const QString& s, int n) {
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << s;
    return out;
}

QStringList prefixed(const QString& prefix, const QStringList& commands) {
    QStringList out;
    for (const QString& c : commands)
        out << prefix + c;
    return out;
}
// The requests of some writes, and the host events of their writers.
QStringList writes(const QStringList& commands) {
    return prefixed("write ", commands);
}
QStringList writers(const QStringList& commands) {
    return prefixed("writer ", commands);
}

// The host events of a pass in which every read succeeds with a zero meter.
const QStringList kQuietPassEvents{"online On Line", "block",  "frequency 0.00", "phase energy",
                                   "refresh",        "Text6 ", "ratios 0.0 0.0", "pt2 0.0000"};

} // namespace

class TestPollCycle : public QObject {
    Q_OBJECT
  private slots:
    void answeringMeter();
    void silentMeter();
    void failingRead_data();
    void failingRead();
    void passReadings_data();
    void passReadings();
    void displayItemRefreshAfterWrite_data();
    void displayItemRefreshAfterWrite();
    void offLineDuringPass_data();
    void offLineDuringPass();
    void flagRaisedAgainDuringItsWrite();
    void writeCutOffIsNamed_data();
    void writeCutOffIsNamed();
    void nextPass_data();
    void nextPass();
    void tickIgnoredWhenNotPolling_data();
    void tickIgnoredWhenNotPolling();
};

void TestPollCycle::answeringMeter() {
    Rig rig;
    rig.meter.input[4222] = 0x0000; // 50.0
    rig.meter.input[4223] = 0x4248;
    rig.meter.input[4224] = 0x8000; // 230.5
    rig.meter.input[4225] = 0x4366;
    rig.meter.input[4314] = 0x0000; // 1.5, kWh received of phase a
    rig.meter.input[4315] = 0x3FC0;
    rig.meter.holding[4131] = 11;
    rig.meter.holding[4129] = 62500;
    rig.meter.holding[4130] = 2400;
    rig.meter.holding[17554] = 0x5000; // 6250.0
    rig.meter.holding[17555] = 0x45C3;
    rig.raise({"CT_Ratio", "SetTime"});

    rig.poll.tick();

    QCOMPARE(rig.requests(), kNineReads + writes({"SetTime", "CT_Ratio"}));
    for (const auto& s : rig.port.sent)
        QCOMPARE(static_cast<int>(s.frame[0]), 15);
    QCOMPARE(rig.host.events,
             QStringList({"online On Line", "block", "frequency 50.00", "phase energy", "refresh",
                          "Text6 ", "ratios 6250.0 2400.0", "pt2 6250.0000"}) +
                 writers({"SetTime", "CT_Ratio"}));
    QVERIFY(rig.raised().isEmpty());
    QVERIFY(rig.isOnLine);
    // The five block reads land where the decoders expect them.
    QVERIFY(rig.host.lastBlock);
    QCOMPARE(rig.host.lastBlock->measurements.txt_V_N(0), "230.50000");
    QCOMPARE(rig.host.lastBlock->parameters.Text5, "2011/0/0  0:0:0");
    QVERIFY(rig.host.lastPhaseEnergy);
    QCOMPARE((*rig.host.lastPhaseEnergy)(6), "1.5000000");
}

void TestPollCycle::silentMeter() {
    Rig rig;
    rig.meter.silentTo = kNineReads;
    rig.raise({"CT_Ratio"});

    rig.poll.tick();

    QCOMPARE(rig.requests(), repeated(kNineReads[0], 5));
    QCOMPARE(rig.host.text6, kGiveUp);
    QCOMPARE(rig.giveUps, 1);
    QVERIFY(!rig.isOnLine);
    QCOMPARE(rig.host.events, QStringList({"online On Line", "Text6 " + kGiveUp}));
    QCOMPARE(rig.raised(), QStringList{"CT_Ratio"});
    QCOMPARE(rig.host.scheduled, 0);
}

void TestPollCycle::failingRead_data() {
    QTest::addColumn<int>("failing"); // 1-based read number
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("text6");
    const QString giveUp = "Text6 " + kGiveUp;
    QTest::newRow("read 5") << 5 << QStringList{"online On Line", giveUp} << kGiveUp;
    QTest::newRow("read 6") << 6 << QStringList{"online On Line", "block", giveUp} << kGiveUp;
    // The lists are still brought up to date, but the failure message stays.
    QTest::newRow("read 7: the message stays")
        << 7 << QStringList{"online On Line", "block", "frequency 0.00", giveUp, "refresh"}
        << kGiveUp;
    QTest::newRow("read 8") << 8 << kQuietPassEvents.mid(0, 6) + QStringList{giveUp} << kGiveUp;
    QTest::newRow("read 9") << 9 << kQuietPassEvents.mid(0, 7) + QStringList{giveUp} << kGiveUp;
}

void TestPollCycle::failingRead() {
    QFETCH(int, failing);
    QFETCH(QStringList, events);
    QFETCH(QString, text6);
    Rig rig;
    rig.meter.silentTo = {kNineReads[failing - 1]};
    rig.raise({"SetTime", "CT_Ratio"});

    rig.poll.tick();

    QCOMPARE(rig.requests(), kNineReads.mid(0, failing - 1) + repeated(kNineReads[failing - 1], 5));
    QCOMPARE(rig.host.events, events);
    QCOMPARE(rig.host.text6, text6);
    QCOMPARE(rig.giveUps, 1);
    QCOMPARE(rig.raised(), QStringList({"SetTime", "CT_Ratio"}));
}

void TestPollCycle::passReadings_data() {
    QTest::addColumn<int>("failing"); // 1-based read number, 0 for none
    // Which of block, frequency, phase energy, ratios, PT ratio 2 the pass hands on.
    QTest::addColumn<QList<bool>>("present");
    QTest::newRow("complete") << 0 << QList<bool>{true, true, true, true, true};
    QTest::newRow("read 1") << 1 << QList<bool>{false, false, false, false, false};
    QTest::newRow("read 5") << 5 << QList<bool>{false, false, false, false, false};
    QTest::newRow("read 6") << 6 << QList<bool>{true, false, false, false, false};
    QTest::newRow("read 7") << 7 << QList<bool>{true, true, false, false, false};
    QTest::newRow("read 9") << 9 << QList<bool>{true, true, true, true, false};
}

// Every pass hands the bytes of the reads that succeeded to the host, once.
void TestPollCycle::passReadings() {
    QFETCH(int, failing);
    QFETCH(QList<bool>, present);
    Rig rig;
    rig.meter.input[4222] = 0x1234;
    rig.meter.input[4223] = 0x4248;
    rig.meter.input[4308] = 0xABCD;
    rig.meter.holding[4129] = 25;
    rig.meter.holding[4130] = 100;
    rig.meter.holding[17555] = 0x4060;
    if (failing > 0) rig.meter.silentTo = {kNineReads[failing - 1]};

    rig.poll.tick();

    QCOMPARE(rig.host.passes.size(), std::size_t{1});
    const kv::PassReadings& r = rig.host.passes.front();
    QCOMPARE(r.complete, failing == 0);
    // The block holds holding 4129/4130 at bytes 66..69 and input 4308 at 508.
    QByteArray block(kv::kPollBlockBytes, '\0');
    block.replace(66, 4, QByteArray::fromHex("00190064"));
    block.replace(508, 2, QByteArray::fromHex("abcd"));
    const QList<QByteArray> expected{
        block, QByteArray::fromHex("12344248"), QByteArray::fromHex("abcd") + QByteArray(58, '\0'),
        QByteArray::fromHex("00190064"), QByteArray::fromHex("00004060")};
    const QList<QByteArray> got{r.pollBlock, r.frequency, r.phaseEnergy, r.ratios, r.ptRatio2};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(got[i], present[i] ? expected[i] : QByteArray());
    // The listeners get the pass decoded once, read by read, as a whole
    // decode of its bytes gives it.
    const kv::MeterValues& v = rig.host.values.front();
    QVERIFY(v == kv::decodeReadings(r));
    QCOMPARE(v.pollBlock, present[0]);
    QCOMPARE(v.frequency.has_value(), present[1]);
    QCOMPARE(v.phaseEnergy.has_value(), present[2]);
    QCOMPARE(v.ctRatio.has_value(), present[3]);
    QCOMPARE(v.ptRatio2.has_value(), present[4]);
    // The meter's clock came with read 1: the reads after it took the
    // virtual clock's time (a silent read five 2 s attempts).
    if (present[0])
        QVERIFY2(r.clockReplyAgeMs > 0 && r.clockReplyAgeMs < (failing == 0 ? 2000 : 12000) &&
                     (failing == 0 || r.clockReplyAgeMs >= 10000),
                 qPrintable(QString::number(r.clockReplyAgeMs)));
    else
        QCOMPARE(r.clockReplyAgeMs, qint64(-1));
}

void TestPollCycle::displayItemRefreshAfterWrite_data() {
    QTest::addColumn<bool>("writesAnswered");
    QTest::newRow("write answered") << true;
    QTest::newRow("write failed") << false;
}

void TestPollCycle::displayItemRefreshAfterWrite() {
    QFETCH(bool, writesAnswered);
    Rig rig;
    rig.meter.silentToWrites = !writesAnswered;
    rig.raise({"Display_Item", "Clr_kWh"});

    rig.poll.tick();

    QVERIFY(rig.displayItemRefresh);
    const QStringList written =
        writesAnswered ? QStringList{"Display_Item", "Clr_kWh"} : QStringList{"Display_Item"};
    const int attempts = writesAnswered ? 1 : 5;
    QCOMPARE(rig.requests().mid(9),
             writesAnswered ? writes(written) : repeated("write Display_Item", attempts));
    // A failed write ends the dispatch: the later command stays pending.
    QCOMPARE(rig.raised(), writesAnswered ? QStringList{} : QStringList{"Clr_kWh"});
}

void TestPollCycle::offLineDuringPass_data() {
    QTest::addColumn<int>("offAtRequest"); // off line while this request waits for its reply
    QTest::addColumn<bool>("closePort");   // as the On Line button does; else only the flag falls
    QTest::addColumn<bool>("backOnLine");  // and on line again at the next wait
    QTest::addColumn<int>("requestsSent");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("stillRaised");
    const QStringList both{"SetTime", "CT_Ratio"};
    QTest::newRow("read 2") << 2 << true << false << 2
                            << QStringList{"online On Line", "refresh", "Text6 "} << both;
    const QStringList upToRead6{"online On Line", "block", "frequency 0.00", "refresh", "Text6 "};
    QTest::newRow("read 7") << 7 << true << false << 7 << upToRead6 << both;
    // The reply still arrives on the open port; its decode must be skipped.
    QTest::newRow("read 7, port left open") << 7 << false << false << 7 << upToRead6 << both;
    QTest::newRow("read 9") << 9 << true << false << 9 << kQuietPassEvents.mid(0, 7) << both;
    QTest::newRow("read 9, port left open")
        << 9 << false << false << 9 << kQuietPassEvents.mid(0, 7) << both;
    // The read that was cut off is sent again once the port is back; the pass
    // ends on line, so its writers really send.
    QTest::newRow("read 3, back on line")
        << 3 << true << true << 12 << kQuietPassEvents + writers(both) << QStringList{};
    QTest::newRow("first write") << 10 << true << false << 10
                                 << kQuietPassEvents + writers({"SetTime"}) +
                                        QStringList{"Text6 " + kDroppedSetTime}
                                 << QStringList{"CT_Ratio"};
}

void TestPollCycle::offLineDuringPass() {
    QFETCH(int, offAtRequest);
    QFETCH(bool, closePort);
    QFETCH(bool, backOnLine);
    QFETCH(int, requestsSent);
    QFETCH(QStringList, events);
    QFETCH(QStringList, stillRaised);
    Rig rig;
    rig.meter.replyDelayMs = 5; // every reply is waited for at least once
    rig.raise({"SetTime", "CT_Ratio"});
    bool wentOff = false;
    rig.pump.onPump = [&] {
        if (!wentOff && static_cast<int>(rig.port.sent.size()) == offAtRequest) {
            wentOff = true;
            if (closePort)
                rig.goOffLine();
            else
                rig.isOnLine = false;
        } else if (wentOff && backOnLine && !rig.isOnLine) {
            rig.goOnLine();
        }
    };

    rig.poll.tick();

    QCOMPARE(static_cast<int>(rig.port.sent.size()), requestsSent);
    QCOMPARE(rig.host.events, events);
    QCOMPARE(rig.raised(), stillRaised);
    QCOMPARE(rig.giveUps, 0);
    // Only the pass that ended on line (after a 2 s retry) asks for the next one.
    QCOMPARE(rig.host.scheduled, backOnLine ? 1 : 0);

    // The commands still pending go out after the next complete pass on line.
    rig.pump.onPump = nullptr;
    rig.goOnLine();
    rig.port.sent.clear();
    rig.poll.tick();
    QCOMPARE(rig.requests(), kNineReads + writes(stillRaised));
    QVERIFY(rig.raised().isEmpty());
}

// Going off line while a write waits for its answer loses that command (its
// flag is down); the status line names it. A write that failed five times
// has the link's own message instead, and writes not yet begun stay pending.
void TestPollCycle::writeCutOffIsNamed_data() {
    QTest::addColumn<QStringList>("raised");
    QTest::addColumn<int>("offAtRequest");
    QTest::addColumn<bool>("silentToWrites");
    QTest::addColumn<QString>("text6");
    QTest::addColumn<QStringList>("stillRaised");
    QTest::newRow("first of two") << QStringList{"SetTime", "CT_Ratio"} << 10 << false
                                  << kDroppedSetTime << QStringList{"CT_Ratio"};
    QTest::newRow("second of two")
        << QStringList{"SetTime", "change_VT"} << 11 << false
        << "Off line while sending \"Change PT Ratio 2\": check whether the meter took it"
        << QStringList{};
    QTest::newRow("serial display, by its caption")
        << QStringList{"Dis_MFGSerial"} << 10 << false
        << QString::fromUtf8("Off line while sending \"設定電表序號顯示\": check whether the "
                             "meter took it")
        << QStringList{};
    QTest::newRow("failed five times: the link's message")
        << QStringList{"SetTime", "CT_Ratio"} << 0 << true << kGiveUp << QStringList{"CT_Ratio"};
}

void TestPollCycle::writeCutOffIsNamed() {
    QFETCH(QStringList, raised);
    QFETCH(int, offAtRequest);
    QFETCH(bool, silentToWrites);
    QFETCH(QString, text6);
    QFETCH(QStringList, stillRaised);
    Rig rig;
    rig.meter.replyDelayMs = 5;
    rig.meter.silentToWrites = silentToWrites;
    rig.raise(raised);
    rig.pump.onPump = [&] {
        if (rig.isOnLine && static_cast<int>(rig.port.sent.size()) == offAtRequest) rig.goOffLine();
    };

    rig.poll.tick();

    QCOMPARE(rig.host.text6, text6);
    QCOMPARE(rig.raised(), stillRaised);
    QVERIFY(!rig.isOnLine);
}

// The flag falls before its writer runs, so a press while the write waits is
// a new command for the next pass, not swallowed by this one.
void TestPollCycle::flagRaisedAgainDuringItsWrite() {
    Rig rig;
    rig.meter.replyDelayMs = 5;
    rig.raise({"CT_Ratio"});
    rig.pump.onPump = [&] {
        if (rig.port.sent.size() == 10 && !rig.flags.Flag_CT_Ratio) rig.flags.Flag_CT_Ratio = true;
    };

    rig.poll.tick();

    QCOMPARE(rig.requests(), kNineReads + writes({"CT_Ratio"}));
    QCOMPARE(rig.raised(), QStringList{"CT_Ratio"});
}

void TestPollCycle::nextPass_data() {
    QTest::addColumn<bool>("tickDuringPass");
    QTest::addColumn<int>("replyDelayMs");
    QTest::addColumn<bool>("disableDuringPass");
    QTest::addColumn<bool>("offLineDuringPass");
    QTest::addColumn<bool>("scheduled");
    QTest::newRow("short pass, no tick") << false << 0 << false << false << false;
    QTest::newRow("tick during the pass") << true << 0 << false << false << true;
    QTest::newRow("pass as long as the interval") << false << 20 << false << false << true;
    QTest::newRow("tick, but polling stopped meanwhile") << true << 0 << true << false << false;
    QTest::newRow("long pass, but polling stopped") << false << 20 << true << false << false;
    QTest::newRow("tick, but off line meanwhile") << true << 0 << false << true << false;
}

void TestPollCycle::nextPass() {
    QFETCH(bool, tickDuringPass);
    QFETCH(int, replyDelayMs);
    QFETCH(bool, disableDuringPass);
    QFETCH(bool, offLineDuringPass);
    QFETCH(bool, scheduled);
    Rig rig;
    rig.meter.replyDelayMs = static_cast<std::uint32_t>(replyDelayMs);
    bool ranNested = false;
    rig.pump.onPump = [&] {
        if (ranNested || rig.port.sent.size() != 3) return;
        ranNested = true;
        QVERIFY(rig.poll.passRunning());
        if (tickDuringPass) rig.poll.tick();
        if (disableDuringPass) rig.host.enabled = false;
        if (offLineDuringPass) rig.goOffLine();
    };
    const std::uint32_t started = rig.clock.now;

    rig.poll.tick();

    QVERIFY(ranNested);
    QVERIFY(!rig.poll.passRunning());
    // However the tick fell, one pass ran: each read once, in order.
    QCOMPARE(rig.requests(), offLineDuringPass ? kNineReads.mid(0, 3) : kNineReads);
    // The two slow rows must really take the interval; the quick ones must not.
    QCOMPARE(kv::elapsedMs(rig.clock.now, started) >= kv::PollCycle::kIntervalMs, replyDelayMs > 0);
    QCOMPARE(rig.host.scheduled, scheduled ? 1 : 0);
}

void TestPollCycle::tickIgnoredWhenNotPolling_data() {
    QTest::addColumn<bool>("onLine");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("off line") << false << true;
    QTest::newRow("poll timer stopped") << true << false;
}

// A next pass scheduled just before the tool went off line or a download
// took the line must not run.
void TestPollCycle::tickIgnoredWhenNotPolling() {
    QFETCH(bool, onLine);
    QFETCH(bool, enabled);
    Rig rig;
    rig.isOnLine = onLine;
    rig.host.enabled = enabled;
    rig.raise({"CT_Ratio"});

    rig.poll.tick();

    QVERIFY(rig.port.sent.empty());
    QVERIFY(rig.host.events.isEmpty());
    QCOMPARE(rig.raised(), QStringList{"CT_Ratio"});
}

QTEST_GUILESS_MAIN(TestPollCycle)
#include "tst_poll_cycle.moc"

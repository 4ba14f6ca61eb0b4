// The simulated meter on a real pseudo-terminal, read and written by
// libmodbus as a master, and the program itself started as the demo does.
#include "civil_time.h"
#include "line_emulator.h"
#include "lp_function.h"
#include "meter_model.h"
#include "meter_registers.h"
#include "patience.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <bit>
#include <modbus.h>
#include <thread>

using namespace kv::sim;

namespace {

// One master connection, opened afresh as the tool would after a failure.
struct Master {
    // The line runs at 8 data bits, no parity and one stop bit. A failed connect only shows in
    // connected, so a test checks that before its first read.
    Master(const QString& path, int slave, int baud = 19200) {
        ctx = modbus_new_rtu(path.toLocal8Bit().constData(), baud, 'N', 8, 1);
        modbus_set_slave(ctx, slave);
        modbus_set_response_timeout(ctx, 2, 0); // generous: the machine may be loaded
        connected = modbus_connect(ctx) == 0;
    }
    ~Master() {
        modbus_close(ctx);
        modbus_free(ctx);
    }
    int readHolding(int reg, int n, std::uint16_t* out) {
        return modbus_read_registers(ctx, reg, n, out);
    }
    int readInput(int reg, int n, std::uint16_t* out) {
        return modbus_read_input_registers(ctx, reg, n, out);
    }
    modbus_t* ctx = nullptr;
    bool connected = false;
};

// The emulator on its own thread, as the program runs it.
struct Simulator {
    // The lambda in the initializer list is called on the spot to build the options, so the
    // emulator gets them complete when it is constructed. The model's clock takes milliseconds,
    // hence the division of the nanosecond reading by 1,000,000.
    explicit Simulator(const QString& link, MeterConfig config = {}, bool pacing = true)
        : model(config, {monotonicNs() / 1'000'000, localNowSeconds()}), emulator(model, [&] {
              LineOptions o;
              o.link = link.toStdString();
              o.pacing = pacing;
              o.announce = nullptr;
              return o;
          }()) {
        std::string error;
        started = emulator.start(error);
        // The loop gets a thread only after a successful start. Otherwise thread stays empty,
        // which the destructor's joinable test allows for.
        if (started) thread = std::thread([this] { emulator.run(); });
    }
    // The loop must end and be joined before the members go: it works on emulator and model, and
    // destroying a std::thread that is still joinable terminates the process.
    ~Simulator() {
        emulator.post("quit");
        if (thread.joinable()) thread.join();
    }
    // Control lines take effect once the loop has read them.
    void control(const std::string& line) {
        emulator.post(line);
        // This is a fixed pause, not an acknowledgement. Two control lines in a row therefore take
        // at least 100 ms, and they reach the loop before the test sends its next request.
        QThread::msleep(50);
    }
    // Members are built in declaration order, and the emulator is constructed from the model, so
    // model has to stay above it.
    MeterModel model;
    LineEmulator emulator;
    std::thread thread;
    bool started = false;
};

} // namespace

// Each test that talks to the meter builds its own simulator, so register writes and injected
// faults do not carry over from one test or data row to the next.
class TestMeterSimEndToEnd : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void pollBlocks_data();
    void pollBlocks();
    void loadProfileWindow();
    void bytesPassUntranslated();
    void addressAndBaudChangeAfterTheReply();
    void faults_data();
    void faults();
    void noiseLandsBetweenFrames();
    void vanishesAndComesBackOnTheSameLink();
    void programLinksAndCleansUp();

  private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString link_;
};

// Qt Test calls this before every test function and every data row. Replacing dir_ deletes the
// previous directory, and link_ names an entry that does not exist until a simulator creates it.
void TestMeterSimEndToEnd::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    link_ = dir_->filePath("meter");
}

// fc selects the register space: 3 reads holding registers, 4 input registers, so equal start
// addresses in rows 1 and 3 mean different data. Rows 1 and 2 adjoin: 4096 to 4195, then 4196 to
// 4245.
void TestMeterSimEndToEnd::pollBlocks_data() {
    QTest::addColumn<int>("fc");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::newRow("1") << 3 << 4096 << 100;
    QTest::newRow("2") << 3 << 4196 << 50;
    QTest::newRow("3") << 4 << 4096 << 20;
    QTest::newRow("4") << 4 << 4224 << 90;
    QTest::newRow("5") << 4 << 4480 << 22;
    QTest::newRow("6") << 4 << 4222 << 2;
    QTest::newRow("7") << 4 << 4308 << 30;
    QTest::newRow("8") << 3 << 4129 << 2;
    QTest::newRow("9") << 3 << 17554 << 2;
}

void TestMeterSimEndToEnd::pollBlocks() {
    QFETCH(int, fc);
    QFETCH(int, start);
    QFETCH(int, count);
    Simulator sim(link_);
    QVERIFY(sim.started);
    Master m(link_, 15);
    QVERIFY(m.connected);
    // 125 registers is the Modbus limit for one read, so the buffer holds any row's count.
    std::uint16_t regs[125] = {};
    QCOMPARE(fc == 3 ? m.readHolding(start, count, regs) : m.readInput(start, count, regs), count);
    // Registers that do not move between two reads must match the meter's.
    const auto same = [&](int reg, int value) {
        // Registers outside the row's block are skipped, so one list of expectations serves all
        // rows. With start 4096 and count 100, register 4195 is the last one compared, at index
        // 99. A failing QCOMPARE leaves only the lambda, but the test is still marked as failed.
        if (reg >= start && reg < start + count) QCOMPARE(int(regs[reg - start]), value);
    };
    if (fc == 3) {
        same(reg::kAddress, 15);
        same(reg::kBaudRate, 2);
        same(reg::kGroup1Config, 8);
        same(reg::kPtRatio1, 10);
        same(reg::kCtRatio, 1);
        // Floats come low half first, so the second register holds the high half: 0x3F80 is the
        // top of 0x3F800000, which is 1.0.
        same(reg::kPtRatio2 + 1, 0x3F80);
    } else {
        // Each register carries two characters, the first in the high byte: 'K' is 0x4B and 'V' is
        // 0x56, giving 0x4B56. Register 7 of the text thus holds its characters 14 and 15, counted
        // from 0.
        same(reg::kSerialText, 'K' << 8 | 'V');
        same(reg::kSerialText + 7, '4' << 8 | '5');
        same(reg::kPhaseSequence, 1);
        same(reg::kValidIntervals, 240);
        same(reg::kMaxIntervals + 1, 96);
        same(reg::kPhaseEnergies + 6, 0); // kWh- phase a: 1.5 = 0x3FC00000, low half 0
        same(reg::kPhaseEnergies + 7, 0x3FC0);
    }
}

void TestMeterSimEndToEnd::loadProfileWindow() {
    Simulator sim(link_);
    QVERIFY(sim.started);
    Master m(link_, 15);
    QVERIFY(m.connected);
    // Group 1 with 12 channels: four records are the largest read, 108 registers.
    std::uint16_t config[14] = {12, 15, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // The configuration goes out as one write of 14 registers: the channel count 12, the interval
    // of 15 minutes that lpStamp is given below, then the channel selections 1 to 12.
    QCOMPARE(modbus_write_registers(m.ctx, reg::kGroup1Config, 14, config), 14);
    // The group was cleared (it held 240); wait until it holds a few intervals again.
    std::uint16_t valid = 0;
    QCOMPARE(m.readInput(reg::kValidIntervals, 1, &valid), 1);
    // This proves that the write cleared the group. With 240 intervals still held, the loop below
    // would end at once and the window would be read from old records.
    QVERIFY(valid < 6);
    QElapsedTimer waited;
    waited.start();
    // Six intervals are needed because the window starts at record 3 and spans four records, so
    // record 6 is the last one read.
    while (valid < 6) {
        QVERIFY(waited.elapsed() < 60000);
        QThread::msleep(200);
        QCOMPARE(m.readInput(reg::kValidIntervals, 1, &valid), 1);
    }
    const std::uint16_t pointer = 3;
    QCOMPARE(modbus_write_registers(m.ctx, reg::kIntervalPointer, 1, &pointer), 1);
    std::uint16_t w[108];
    // A record takes 27 registers, 3 for its head and 2 for each of 12 channels, so four of them
    // make 108. The pointer must be written first, since it decides which record the window begins
    // with.
    QCOMPARE(m.readInput(reg::kRecordWindow, 108, w), 108);
    for (int r = 0; r < 4; ++r) {
        const std::uint16_t* rec = w + 27 * r;
        // The simulator was built with a default MeterConfig, so a fresh one supplies the same
        // time base. Record numbers count on from the pointer: r = 2 is record 5, starting at
        // w[54].
        const CivilTime t = lpStamp(MeterConfig{}.lpBaseLocalSeconds, 15, pointer + r);
        QCOMPARE(int(rec[1] & 0xFF), t.hour);
        QCOMPARE(int(rec[2] >> 8), t.minute);
        for (int c = 1; c <= 12; ++c) {
            // Low-order register first.
            const std::uint32_t bits =
                std::uint32_t(rec[4 + 2 * (c - 1)]) << 16 | rec[3 + 2 * (c - 1)];
            // Channel 12 ends the record, with its halves in rec[25] and rec[26]. By the formula
            // in the program's help text, group 1, record 3, channel 1 gives 100 + 10 + 3/16 =
            // 110.1875.
            QCOMPARE(std::bit_cast<float>(bits), lpValue(1, pointer + r, c));
        }
    }
}

void TestMeterSimEndToEnd::bytesPassUntranslated() {
    Simulator sim(link_);
    QVERIFY(sim.started);
    Master m(link_, 15);
    QVERIFY(m.connected);
    // CR LF, XON XOFF and NUL in both directions: request data and reply data.
    for (const std::uint16_t v :
         {std::uint16_t(0x0D0A), std::uint16_t(0x1113), std::uint16_t(0x0011),
          std::uint16_t(0x1300), std::uint16_t(0x0A0D)}) {
        // The plural call sends the multiple-register write even for one value. The value crosses
        // the line in this request and again in the reply to the read below, high byte first, so
        // 0x0D0A travels as CR, LF.
        QCOMPARE(modbus_write_registers(m.ctx, reg::kIntervalPointer, 1, &v), 1);
        std::uint16_t back = 0;
        QCOMPARE(m.readHolding(reg::kIntervalPointer, 1, &back), 1);
        QCOMPARE(back, v);
    }
}

void TestMeterSimEndToEnd::addressAndBaudChangeAfterTheReply() {
    Simulator sim(link_);
    QVERIFY(sim.started);
    {
        // The inner block closes this connection before the one at the new speed is opened.
        Master m(link_, 15);
        QVERIFY(m.connected);
        const std::uint16_t address = 20;
        QCOMPARE(modbus_write_registers(m.ctx, reg::kAddress, 1, &address),
                 1); // old address answers
        std::uint16_t v = 0;
        // Silence is the expected result here, so 300 ms replaces the 2 s timeout that would
        // otherwise be waited out in full.
        modbus_set_response_timeout(m.ctx, 0, 300000);
        QCOMPARE(m.readHolding(reg::kAddress, 1, &v), -1); // 15 is silent now
        modbus_set_slave(m.ctx, 20);
        modbus_set_response_timeout(m.ctx, 2, 0);
        QCOMPARE(m.readHolding(reg::kAddress, 1, &v), 1);
        QCOMPARE(int(v), 20);
        const std::uint16_t baud9600 = 1;
        QCOMPARE(modbus_write_registers(m.ctx, reg::kBaudRate, 1, &baud9600), 1); // still at 19200
        modbus_set_response_timeout(m.ctx, 0, 300000);
        QCOMPARE(m.readHolding(reg::kAddress, 1, &v), -1); // the port is at the old speed
    }
    // The port speed is set when a connection is opened, so the new speed needs a new Master,
    // while the address could be switched on the open one.
    Master slow(link_, 20, 9600);
    QVERIFY(slow.connected);
    std::uint16_t regs[100];
    // The reply has 205 bytes, 200 of them data. At 10 bits a byte that is about 0.21 s at 9600
    // baud, well inside the 2 s timeout.
    QCOMPARE(slow.readHolding(4096, 100, regs), 100);
    QCOMPARE(int(regs[1]), 1);
}

// A truncated reply ends as a timeout because libmodbus keeps waiting for the missing bytes. The
// late row counts as one too, its 700 ms lying beyond the 500 ms that faults() allows.
void TestMeterSimEndToEnd::faults_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("error");
    QTest::newRow("corrupt") << "corrupt" << int(EMBBADCRC);
    QTest::newRow("foreign") << "foreign" << int(EMBBADSLAVE);
    QTest::newRow("exception") << "exception" << int(EMBXSBUSY);
    QTest::newRow("silence") << "silence" << int(ETIMEDOUT);
    QTest::newRow("truncate") << "truncate" << int(ETIMEDOUT);
    QTest::newRow("late") << "late 700" << int(ETIMEDOUT);
}

void TestMeterSimEndToEnd::faults() {
    QFETCH(QString, fault);
    QFETCH(int, error);
    Simulator sim(link_);
    QVERIFY(sim.started);
    Master m(link_, 15);
    QVERIFY(m.connected);
    modbus_set_response_timeout(m.ctx, 0, 500000);
    std::uint16_t regs[2];
    sim.control("once");
    sim.control("fault " + fault.toStdString());
    // Clearing errno keeps a value left by an earlier call from passing as the expected error.
    errno = 0;
    QCOMPARE(m.readInput(reg::kFrequency, 2, regs), -1);
    QCOMPARE(errno, error);
    if (fault.startsWith("late")) QThread::msleep(800); // let the late reply go by
    // Bytes left from the spoiled exchange, such as the late reply, would otherwise be taken for
    // the start of the next answer.
    modbus_flush(m.ctx);
    modbus_set_response_timeout(m.ctx, 2, 0);
    QCOMPARE(m.readInput(reg::kFrequency, 2, regs), 2); // once: the next one is good
}

void TestMeterSimEndToEnd::noiseLandsBetweenFrames() {
    Simulator sim(link_);
    QVERIFY(sim.started);
    Master m(link_, 15);
    QVERIFY(m.connected);
    std::uint16_t regs[2];
    sim.control("once");
    sim.control("fault noise");
    QCOMPARE(m.readInput(reg::kFrequency, 2, regs), 2); // the reply itself is good
    // The pause lets the stray bytes arrive in the input, so that the next read meets them first.
    QThread::msleep(100);
    // libmodbus does not empty its input before a request, so the stray
    // bytes come first and spoil the next reply.
    QCOMPARE(m.readInput(reg::kFrequency, 2, regs), -1);
    // The failed read can return while its reply is still coming in. Flushing only after this
    // pause removes the tail as well.
    QThread::msleep(100);
    modbus_flush(m.ctx);
    QCOMPARE(m.readInput(reg::kFrequency, 2, regs), 2);
}

void TestMeterSimEndToEnd::vanishesAndComesBackOnTheSameLink() {
    Simulator sim(link_);
    QVERIFY(sim.started);
    {
        Master m(link_, 15);
        QVERIFY(m.connected);
        modbus_set_response_timeout(m.ctx, 0, 500000);
        sim.control("once");
        sim.control("fault vanish 1500");
        std::uint16_t v;
        QCOMPARE(m.readHolding(reg::kAddress, 1, &v), -1);
        QThread::msleep(100);
        // exists() follows a symbolic link, so it is also false for a link whose target is gone.
        // Reading and pausing take roughly 600 ms, which is within the 1500 ms of absence.
        QVERIFY(!QFileInfo::exists(link_));
        QCOMPARE(m.readHolding(reg::kAddress, 1, &v), -1); // the old port is dead
    }
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(link_), kvtest::kPatienceMs);
    // The old descriptor stays dead after the link returns, so the path has to be opened again.
    Master again(link_, 15);
    QVERIFY(again.connected);
    std::uint16_t v = 0;
    QCOMPARE(again.readHolding(reg::kAddress, 1, &v), 1);
    QCOMPARE(int(v), 15);
}

void TestMeterSimEndToEnd::programLinksAndCleansUp() {
    const QString program =
        QCoreApplication::applicationDirPath() + "/../tools/meter-sim/kv4870-meter-sim";
    if (!QFileInfo::exists(program)) QSKIP("the simulator program is not built beside the tests");
    QProcess help;
    help.start(program, {"--help"});
    QVERIFY(help.waitForFinished(kvtest::kPatienceMs));
    QCOMPARE(help.exitCode(), 0);
    QVERIFY(help.readAllStandardOutput().contains("value = 100 * c + 10 * g + (n mod 160) / 16"));

    QProcess sim;
    sim.start(program, {"--link", link_, "--no-pacing"});
    QVERIFY(sim.waitForStarted(kvtest::kPatienceMs));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(link_), kvtest::kPatienceMs);
    // The QTRY macros run the event loop while they wait, which lets QProcess collect the
    // program's output.
    QTRY_VERIFY_WITH_TIMEOUT(sim.canReadLine(), kvtest::kPatienceMs);
    const QString announced = QString::fromLocal8Bit(sim.readLine()).trimmed();
    // The first line printed must be the device path that the link points to, so a reader of the
    // output and a user of the link reach the same port.
    QCOMPARE(QFileInfo(link_).symLinkTarget(), announced);
    {
        Master m(link_, 15);
        QVERIFY(m.connected);
        std::uint16_t v = 0;
        QCOMPARE(m.readHolding(reg::kAddress, 1, &v), 1);
        QCOMPARE(int(v), 15);
    }
    sim.terminate(); // SIGTERM
    QVERIFY(sim.waitForFinished(kvtest::kPatienceMs));
    // QProcess reports a process killed by a signal as CrashExit. NormalExit with code 0 therefore
    // shows that the program caught SIGTERM and left by its own path.
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);
    // isSymLink looks at the link itself. exists() would also be false for a dangling link left
    // behind.
    QVERIFY(!QFileInfo(link_).isSymLink());
}

QTEST_GUILESS_MAIN(TestMeterSimEndToEnd)
#include "tst_meter_sim_end_to_end.moc"

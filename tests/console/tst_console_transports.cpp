// The same console runs over a serial line, a Modbus TCP gateway and an RTU
// over TCP gateway, against the simulated meter: the values read, a setting
// write on the wire, and a load-profile download stopped and resumed.
#include "console_run.h"
#include "lp_files.h"
#include "patience.h"
#include "sim_process.h"
#include "wire_frames.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <memory>

using namespace kvtest;

namespace {

// The simulator is started with this many load-profile intervals and both downloads ask for 1 to
// this number. It has to stay well above the 12 records the stop test waits for, or the download
// could end before the interrupt reaches it.
constexpr int kIntervals = 80;

// A frame of the wire log as address (unit id) and PDU: the MBAP header's
// first six bytes or the CRC left off.
QByteArray unitAndPdu(const QByteArray& frame, bool modbusTcp) {
    // Modbus TCP: 00 01 00 00 00 06 | 0F 03 10 00 00 64, where the first six bytes are
    // transaction, protocol and length. RTU: 0F 03 10 00 00 64 | 41 CF. Both come out as 0F 03 10
    // 00 00 64, so one expected string serves every transport.
    return modbusTcp ? frame.mid(6) : frame.left(frame.size() - 2);
}

// Gives the requests as upper-case hex without spaces, in the order of the log. `skip` counts log
// entries of both directions, not just the tool's, so it has to come from the size of an earlier
// readWireEntries().
QList<QByteArray> toolFrames(const QString& wireLog, bool modbusTcp, std::size_t skip = 0) {
    QList<QByteArray> out;
    const std::vector<WireEntry> wire = readWireEntries(wireLog);
    for (std::size_t i = skip; i < wire.size(); ++i)
        if (wire[i].fromTool()) out << unitAndPdu(wire[i].bytes, modbusTcp).toHex().toUpper();
    return out;
}

// A missing key at either level, a null value and output that was no JSON all end as -1, so a
// comparison fails instead of passing on a default of 0.
double value(const QJsonObject& o, const char* key) {
    return o.value("values").toObject().value(key).toObject().value("value").toDouble(-1);
}

} // namespace

// Each data-driven test fetches its row's transport through startSim(), runs the console against
// the simulator and compares its output, its exit code or the simulator's wire log with
// expectations that hardly depend on the transport. The last two tests need one particular network
// setup and start the simulator themselves. sim_ and modbusTcp_ are the state shared between the
// helpers and a test body.
class TstConsoleTransports : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void readShowsTheMetersValues_data();
    void readShowsTheMetersValues();
    void settingWriteGoesOutTheSame_data();
    void settingWriteGoesOutTheSame();
    void downloadStoppedAndResumed_data();
    void downloadStoppedAndResumed();
    void monitorShowsTheBytesAsTheyWent_data();
    void monitorShowsTheBytesAsTheyWent();
    void portNumberFollowsItsVariable();
    void failureNamesTheConnectionProblem();

  private:
    void transports();
    bool startSim();
    std::unique_ptr<SimProcess> sim_;
    // Set by startSim() and read by toolFrames() calls to pick the framing to strip, so it has no
    // meaning in a test that starts the simulator another way.
    bool modbusTcp_ = false;
    // Asks the simulator for its device, so it is called after the start has succeeded.
    QStringList port() const { return {"--port", sim_->device()}; }
};

void TstConsoleTransports::transports() {
    QTest::addColumn<QString>("transport"); // the simulator's option; empty: a pty
    QTest::newRow("serial line") << QString();
    QTest::newRow("modbus tcp") << QString("--tcp");
    QTest::newRow("rtu over tcp") << QString("--rtu-tcp");
}

// Qt Test calls this before every data row, not just every test function, so each row starts from
// a new SimProcess with nothing left over from the object before it.
void TstConsoleTransports::init() {
    sim_ = std::make_unique<SimProcess>();
}

// Fetches the row's "transport" column itself, so it works only in a test whose _data function
// defines a column of that name and type.
bool TstConsoleTransports::startSim() {
    QFETCH(QString, transport);
    // RTU over TCP counts as false: it travels over a socket but keeps the serial frame with its
    // CRC.
    modbusTcp_ = transport == "--tcp";
    const QStringList args{"--no-pacing", "--serial", "NETSN00000000042", "--lp1-intervals",
                           QString::number(kIntervals)};
    return transport.isEmpty() ? sim_->startAsPort3(args)
                               : sim_->startNetworkAsPort3(transport, args);
}

void TstConsoleTransports::readShowsTheMetersValues_data() {
    transports();
}

void TstConsoleTransports::readShowsTheMetersValues() {
    QVERIFY(startSim());
    const ConsoleRun r = runConsole(QStringList{"read", "--format", "json"} + port());
    QCOMPARE(r.exitCode, 0);
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    QCOMPARE(o.value("serial").toString(), QString("NETSN00000000042"));
    QCOMPARE(value(o, "ct_ratio"), 1.0);
    // The range also catches a missing reading, which value() turns into -1.
    QVERIFY2(value(o, "voltage_n_a") > 200 && value(o, "voltage_n_a") < 260, r.out.constData());
    // The pass asks the same blocks on every transport.
    const QList<QByteArray> frames = toolFrames(sim_->wireLogPath(), modbusTcp_);
    // Checked first because first() must not be called on an empty list.
    QVERIFY(!frames.isEmpty());
    // Unit 15 (0F), function 3, start register 0x1000 = 4096, count 0x64 = 100 registers.
    QCOMPARE(frames.first(), QByteArray("0F0310000064"));
}

void TstConsoleTransports::settingWriteGoesOutTheSame_data() {
    transports();
}

void TstConsoleTransports::settingWriteGoesOutTheSame() {
    QVERIFY(startSim());
    const ConsoleRun r = runConsole(QStringList{"set", "--ct", "100"} + port());
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QByteArray("CT Ratio Setting: written and read back\n"));
    // Unit 15, function 0x10 (write multiple registers), register 0x1022, one register, two data
    // bytes, value 0x0064 = 100. The message on stdout alone would not prove that these bytes were
    // sent.
    QVERIFY(toolFrames(sim_->wireLogPath(), modbusTcp_).contains("0F1010220001020064"));
    // A second run of the console reads the ratio from the meter again. If this run fails, the
    // empty object gives -1, not 100.
    const ConsoleRun back = runConsole(QStringList{"read", "--format", "json"} + port());
    QCOMPARE(value(QJsonDocument::fromJson(back.out).object(), "ct_ratio"), 100.0);
}

void TstConsoleTransports::downloadStoppedAndResumed_data() {
    transports();
}

void TstConsoleTransports::downloadStoppedAndResumed() {
    QVERIFY(startSim());
    const QString ref = sim_->folder() + "/ref.csv";
    const QStringList range{"lp", "--from", "1", "--to", QString::number(kIntervals), "--out"};
    // An uninterrupted download of the same range, the reference for the file put together from
    // two runs.
    QCOMPARE(runConsole(range + QStringList{ref} + port()).exitCode, 0);
    QCOMPARE(recordLines(fileBytes(ref)), kIntervals);

    const QString out = sim_->folder() + "/stopped.csv";
    QProcess p;
    // Started through QProcess because the test needs the process id and has to act while the
    // download is still running.
    p.start(consoleBinary(), range + QStringList{out} + port());
    QVERIFY(p.waitForStarted());
    // Waits until records are in the file, so that the interrupt finds a partial download worth
    // resuming and not one that has barely begun.
    QTRY_VERIFY_WITH_TIMEOUT(recordLines(fileBytes(out)) >= 12, kvtest::kPatienceMs);
    ::kill(pid_t(p.processId()), SIGINT);
    QVERIFY(p.waitForFinished(kvtest::kPatienceMs));
    // 130 is 128 + 2, the shell's convention for SIGINT. The console has to return it as its own
    // exit code.
    QCOMPARE(p.exitCode(), 130);
    // Counted again after the process has ended, since more records may have been written between
    // the wait and the stop.
    const int saved = recordLines(fileBytes(out));
    // With all 80 intervals saved there would be nothing left to resume and the checks below would
    // prove nothing.
    QVERIFY2(saved < kIntervals, qPrintable(QString::number(saved)));

    // Marks the end of the log so far, so that pointer writes of the two earlier downloads can't
    // satisfy the last check.
    const std::size_t before = readWireEntries(sim_->wireLogPath()).size();
    const ConsoleRun resumed = runConsole(range + QStringList{out, "--resume"} + port());
    QCOMPARE(resumed.exitCode, 0);
    // The date line is left out because the two files come from different runs; everything else
    // has to match byte for byte, with no interval lost or doubled at the seam.
    QCOMPARE(withoutDateLine(fileBytes(out)), withoutDateLine(fileBytes(ref)));
    // The resumed download points the meter at the first interval not saved.
    const QByteArray pointer = QByteArray("0F10104D000102") +
                               QByteArray::number(saved + 1, 16).rightJustified(4, '0').toUpper();
    // With 20 intervals saved the next is 21 = 0x15, padded to a full register:
    // 0F10104D0001020015. The upper case matches what toolFrames() returns.
    QVERIFY(toolFrames(sim_->wireLogPath(), modbusTcp_, before).contains(pointer));
}

// Doesn't use transports() because each row carries its own expected bytes, but the "transport"
// column keeps its name for startSim().
void TstConsoleTransports::monitorShowsTheBytesAsTheyWent_data() {
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QString>("request"); // the first line's bytes and meaning
    QTest::addColumn<QString>("reply");   // the start of the second line's
    // The reply's C8 is its byte count: 100 registers of two bytes make 200.
    QTest::newRow("serial line") << QString() << "0F 03 10 00 00 64 41 CF\tread holding 4096 ×100"
                                 << "0F 03 C8 00 0F";
    // The MBAP length counts the unit id and the PDU: 6 for the request (1 + 5), and 0xCB = 203
    // for the reply (unit, function, byte count and 200 data bytes).
    QTest::newRow("modbus tcp")
        << QString("--tcp")
        << "00 01 00 00 00 06 0F 03 10 00 00 64\tMBAP transaction 1, unit 15, read holding 4096 "
           "×100"
        << "00 01 00 00 00 CB 0F 03 C8 00 0F";
    QTest::newRow("rtu over tcp") << QString("--rtu-tcp")
                                  << "0F 03 10 00 00 64 41 CF\tread holding 4096 ×100"
                                  << "0F 03 C8 00 0F";
}

void TstConsoleTransports::monitorShowsTheBytesAsTheyWent() {
    QFETCH(QString, request);
    QFETCH(QString, reply);
    QVERIFY(startSim());
    const ConsoleRun r = runConsole(QStringList{"monitor", "--passes", "1"} + port());
    QCOMPARE(r.exitCode, 0);
    const QStringList lines = QString::fromUtf8(r.out).split(u'\n');
    // Two lines that end in a newline split into three parts, so this guarantees that lines[0] and
    // lines[1] exist.
    QVERIFY(lines.size() > 2);
    // Takes everything from the fourth tab-separated field to the end of the line, so the tab
    // between the bytes and their meaning stays in the compared text.
    QCOMPARE(lines[0].section(u'\t', 3), request);
    QVERIFY2(lines[1].section(u'\t', 3).startsWith(reply), qPrintable(lines[1]));
}

// The serial number differs from the one in startSim(), so the answer shows that the console
// reached the simulator started here.
void TstConsoleTransports::portNumberFollowsItsVariable() {
    // KV4870_COM3 names the gateway; --port 3 (the default) opens it.
    QVERIFY(sim_->startNetworkAsPort3("--tcp", {"--serial", "VIAVARIABLE00001"}));
    QCOMPARE(qEnvironmentVariable("KV4870_COM3"), sim_->device());
    const ConsoleRun r = runConsole({"read", "--format", "json", "--port", "3"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(QJsonDocument::fromJson(r.out).object().value("serial").toString(),
             QString("VIAVARIABLE00001"));
}

// Tells two failures apart by exit code: 4 when the connection opened but every attempt failed, 3
// when it could not be opened at all.
void TstConsoleTransports::failureNamesTheConnectionProblem() {
    // Every reply cut off by a reset: five attempts, each on a new connection.
    QVERIFY(sim_->startNetworkAsPort3("--rtu-tcp", {"--fault", "reset"}));
    const ConsoleRun r = runConsole(QStringList{"read"} + port());
    QCOMPARE(r.exitCode, 4);
    QVERIFY2(r.err.contains(
                 "gave up after 5 attempts); last connection problem: " + sim_->device().toUtf8() +
                 ": the gateway reset the connection in the middle of a reply."),
             r.err.constData());
    // A gateway that is not there: its own message where the open errors go.
    const ConsoleRun refused = runConsole({"read", "--port", "tcp://127.0.0.1:1"});
    QCOMPARE(refused.exitCode, 3);
    QVERIFY2(refused.err.contains("tcp://127.0.0.1:1: connection refused"),
             refused.err.constData());
}

QTEST_GUILESS_MAIN(TstConsoleTransports)
#include "tst_console_transports.moc"

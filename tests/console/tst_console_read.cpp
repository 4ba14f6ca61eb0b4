// kv4870 read end to end against the simulated meter: the four formats, the
// watch, the port by number, and the exit codes of the failures.
#include "console_run.h"
#include "modbus/lock_file.h"
#include "patience.h"
#include "sim_process.h"
#include "wire_frames.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <csignal>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace kvtest;

// Runs the console program as a child process against a simulated meter and judges it from
// outside, by stdout, stderr and exit code. Qt Test calls initTestCase first and, if it passes,
// the other slots in the order declared, a slot with a data table once for each row. The healthy
// meter started there serves the format, watch, port number and trace tests. Tests that need a
// fault, a control channel or a wire log of their own start a local SimProcess, so the shared
// meter stays undisturbed for the slots that follow.
class TstConsoleRead : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void textUsesTheWindowsNamesAndFormats_data();
    void textUsesTheWindowsNamesAndFormats();
    void jsonIsTheDocumentedObject();
    void csvAndInfluxCarryTheSameValues();
    void watchPrintsOneRecordAPassUntilStopped();
    void portNumberFollowsItsVariable();
    void failuresNameWhatFailed();
    void watchSurvivesARemovedAdapter();
    void timeoutAndRetries_data();
    void timeoutAndRetries();
    void verboseTracesTheFramesOnStderr();

  private:
    // Started once and kept for the whole class. A slot that changed its settings or faults would
    // change what later slots read.
    SimProcess sim_;
    ConsoleRun text_; // one text read for all rows of the table
    QStringList port() const { return {"--port", sim_.linkPath()}; }
};

void TstConsoleRead::initTestCase() {
    // The serial number and the 33 intervals are set here because the text, JSON and Influx checks
    // look for exactly these values. Change them together.
    QVERIFY(sim_.startAsPort3(
        {"--no-pacing", "--serial", "TESTSN0011223344", "--lp2-intervals", "33"}));
    // The exit code is not checked here but at the start of every table row, so a failed read
    // shows up as failing rows and not as a failed setup.
    text_ = runConsole(QStringList{"read"} + port());
}

void TstConsoleRead::textUsesTheWindowsNamesAndFormats_data() {
    QTest::addColumn<QString>("name");
    // A regular expression fragment that has to cover the whole value. Plain text such as 3P4W
    // works as it stands, but a dot has to be escaped.
    QTest::addColumn<QString>("pattern"); // the value and its unit
    QTest::newRow("serial") << "Meter Serial"
                            << "TESTSN0011223344";
    // Two spaces part date and time, and month, day and clock parts may have a single digit:
    // 2026/6/1  8:30:0 fits.
    QTest::newRow("clock") << "Meter Time"
                           << R"(\d{4}/\d{1,2}/\d{1,2}  \d{1,2}:\d{1,2}:\d{1,2})";
    QTest::newRow("wiring") << "Wiring"
                            << "3P4W";
    QTest::newRow("voltage") << "Voltage-N A"
                             << R"(\d+\.\d{5} V)";
    QTest::newRow("line voltage") << "Voltage-B CA"
                                  << R"(\d+\.\d{5} V)";
    QTest::newRow("current") << "Current Avg"
                             << R"(\d+\.\d{5} A)";
    QTest::newRow("power") << "kW Total"
                           << R"(-?\d+\.\d{7} kW)";
    QTest::newRow("power factor") << "PF B"
                                  << R"(-?\d+\.\d{5})";
    QTest::newRow("angle") << "Angle-I C"
                           << R"(\d+\.\d{5} deg)";
    QTest::newRow("frequency") << "Frequency"
                               << R"(\d+\.\d{2} Hz)";
    QTest::newRow("energy") << "kVarh-"
                            << R"(\d+\.\d{7} kvarh)";
    QTest::newRow("phase energy") << "kWh-Deliver Phase C"
                                  << R"(\d+\.\d{7} kWh)";
    // The number of decimals is part of the format: PT ratio 1 shows one and PT ratio 2 shows
    // four, so the same value 1 needs two patterns.
    QTest::newRow("pt ratio 1") << "PT Ratio 1"
                                << R"(1\.0)";
    QTest::newRow("pt ratio 2") << "PT Ratio 2"
                                << R"(1\.0000)";
    QTest::newRow("ct ratio") << "CT Ratio"
                              << R"(1\.0)";
    QTest::newRow("valid intervals") << "Group2 Valid intervals"
                                     << "33";
}

void TstConsoleRead::textUsesTheWindowsNamesAndFormats() {
    QFETCH(QString, name);
    QFETCH(QString, pattern);
    const ConsoleRun& r = text_;
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.err.isEmpty());
    // MultilineOption lets ^ and $ match at each line of the whole output. The greedy " +" takes
    // all the padding after the name, so the capture begins at the value itself. The name is
    // escaped because it is put into a pattern as data.
    const QRegularExpression line(
        QStringLiteral("^%1 +(.*)$").arg(QRegularExpression::escape(name)),
        QRegularExpression::MultilineOption);
    const auto m = line.match(QString::fromUtf8(r.out));
    QVERIFY2(m.hasMatch(), r.out.constData());
    // A second match, anchored at both ends, so that surplus digits or a wrong unit fail: 1\.0
    // accepts "1.0" but not "1.0000". The group keeps the anchors around the whole pattern even if
    // it holds alternatives.
    QVERIFY2(
        QRegularExpression(QStringLiteral("^(%1)$").arg(pattern)).match(m.captured(1)).hasMatch(),
        qPrintable(m.captured(1)));
}

void TstConsoleRead::jsonIsTheDocumentedObject() {
    const ConsoleRun r = runConsole(QStringList{"read", "--format", "json"} + port());
    QCOMPARE(r.exitCode, 0);
    // One line end, and that at the very end, means the record is a single line, which a reader
    // can take line by line.
    QVERIFY(r.out.endsWith('\n'));
    QCOMPARE(r.out.count('\n'), 1);
    QJsonParseError error;
    // Bad JSON gives a null document and so an empty object. Nothing breaks before the next line
    // reports the parse error.
    const QJsonObject o = QJsonDocument::fromJson(r.out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(o.value("serial").toString(), QString("TESTSN0011223344"));
    QCOMPARE(o.value("complete").toBool(), true);
    QCOMPARE(o.value("wiring").toString(), QString("3P4W"));
    QVERIFY(QDateTime::fromString(o.value("time").toString(), Qt::ISODateWithMs).isValid());
    const QJsonObject values = o.value("values").toObject();
    struct Expected {
        // Both bounds are inclusive. Equal bounds ask for one exact value, as with 1 to 1 for
        // ct_ratio or 33 to 33 for lp2_valid_intervals.
        const char* key;
        const char* unit;
        double low, high;
    };
    // The simulated meter's live values stay near these.
    const Expected expected[] = {
        {"voltage_n_a", "V", 200, 260}, {"voltage_b_avg", "V", 350, 450},
        {"current_avg", "A", 0.1, 20},  {"kw_total", "kW", 0.1, 20},
        {"pf_avg", "", 0.5, 1.0},       {"frequency", "Hz", 49, 51},
        {"kwh_plus", "kWh", 0, 1e9},    {"kvarh_lagging_b", "kvarh", 0, 1e9},
        {"angle_v_b", "deg", 200, 280}, {"ct_ratio", "", 1, 1},
        {"pt_ratio2", "", 1, 1},        {"lp2_valid_intervals", "", 33, 33},
        {"lp1_interval", "min", 1, 60},
    };
    for (const Expected& e : expected) {
        const QJsonObject v = values.value(e.key).toObject();
        // A key that is absent turns into an empty object, whose "value" is no number, so this
        // check also catches a missing key and prints its name.
        QVERIFY2(v.value("value").isDouble(), e.key);
        QCOMPARE(v.value("unit").toString(), QString(e.unit));
        QVERIFY2(v.value("value").toDouble() >= e.low && v.value("value").toDouble() <= e.high,
                 e.key);
    }
    // Goes over the values outside the table too: an entry whose value is null or a string fails
    // here under its own key.
    for (auto it = values.begin(); it != values.end(); ++it)
        QVERIFY2(it.value().toObject().value("value").isDouble(), qPrintable(it.key()));
}

void TstConsoleRead::csvAndInfluxCarryTheSameValues() {
    const ConsoleRun csv = runConsole(QStringList{"read", "--format", "csv"} + port());
    QCOMPARE(csv.exitCode, 0);
    const QList<QByteArray> lines = csv.out.split('\n');
    QCOMPARE(lines.size(), 3); // header, row, and the empty rest after the last line end
    const QList<QByteArray> header = lines[0].split(',');
    const QList<QByteArray> row = lines[1].split(',');
    // Both lines are split at plain commas, so this holds only while no field contains one. Equal
    // sizes also let a column's index in the header be used on the row.
    QCOMPARE(row.size(), header.size());
    QCOMPARE(header.mid(0, 3), (QList<QByteArray>{"time", "complete", "serial"}));
    // The flag for a complete record is 1 in csv, where JSON and Influx have true.
    QCOMPARE(row[1], QByteArray("1"));
    QCOMPARE(row[header.indexOf("ct_ratio")], QByteArray("1"));

    const ConsoleRun influx = runConsole(QStringList{"read", "--format", "influx"} + port());
    QCOMPARE(influx.exitCode, 0);
    // One record in InfluxDB line protocol: measurement and tag, a space, the fields, a space, the
    // time stamp. The text fields are quoted and come first. The repeated field group and its two
    // inner groups take captures 1 to 3, so the time stamp is capture 4; a new group before it
    // would shift that number.
    const QRegularExpression protocol(
        R"(^kv4870,serial=TESTSN0011223344 complete=true,meter_time="\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d",wiring="3P4W",phase_sequence="ABC"(,[a-z0-9_]+=-?\d+(\.\d+)?(e[-+]?\d+|i)?)+ (\d{19})\n$)");
    const auto m = protocol.match(QString::fromUtf8(influx.out));
    QVERIFY2(m.hasMatch(), influx.out.constData());
    const qint64 stamp = m.captured(4).toLongLong();
    // The 19 digits are nanoseconds since 1970, so dividing by 1000000 gives milliseconds:
    // 1700000000000000000 becomes 1700000000000. A minute's difference from this machine's clock
    // is allowed.
    QVERIFY(qAbs(stamp / 1000000 - QDateTime::currentMSecsSinceEpoch()) < 60000);
    // Every numeric csv column is a field; the text ones are not.
    for (const QByteArray& key : header.mid(6))
        QVERIFY2(influx.out.contains("," + key + "="), key.constData());
    // Counts are integers, as InfluxDB keeps them.
    QVERIFY2(influx.out.contains(",ct_ratio=1i,"), influx.out.constData());
    QVERIFY2(influx.out.contains(",lp1_data_counter=8i,"), influx.out.constData());
}

void TstConsoleRead::watchPrintsOneRecordAPassUntilStopped() {
    QProcess p;
    // A watch does not end by itself, so it needs a QProcess that can be read while it runs and
    // then be sent a signal.
    p.start(consoleBinary(), QStringList{"read", "--format", "csv", "--watch", "0.3"} + port());
    QVERIFY(p.waitForStarted());
    QByteArray out;
    // Four line ends are the header and three records. The macro evaluates the expression again at
    // each poll, and since reading empties the process's buffer, the new bytes are appended to
    // out.
    QTRY_VERIFY_WITH_TIMEOUT((out += p.readAllStandardOutput()).count('\n') >= 4,
                             kvtest::kPatienceMs);
    ::kill(pid_t(p.processId()), SIGINT);
    // The program has to end by its own handling of SIGINT. Had the signal killed it, QProcess
    // would report CrashExit instead of NormalExit.
    QVERIFY(p.waitForFinished(kvtest::kPatienceMs));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    // Picks up what was printed between the last poll and the exit. Without it the next check
    // could see a row that is cut off only here.
    out += p.readAllStandardOutput();
    QVERIFY(out.endsWith('\n'));
    // Trimming drops the last line end, so the split leaves no empty row for the loop below to
    // fail on.
    const QList<QByteArray> lines = out.trimmed().split('\n');
    QVERIFY(lines.size() >= 4);
    QVERIFY(lines[0].startsWith("time,complete,"));
    // Every line after the first has to be a complete record, so a header repeated on a later pass
    // would fail here.
    for (const QByteArray& row : lines.mid(1))
        QVERIFY2(row.contains(",1,TESTSN0011223344,"), row.constData());
    // One record every 0.3 s: the time stamps step by about that much.
    const auto at = [](const QByteArray& row) {
        return QDateTime::fromString(QString::fromLatin1(row.split(',')[0]), Qt::ISODateWithMs);
    };
    const qint64 step = at(lines[1]).msecsTo(at(lines[2]));
    // The lower bound allows 50 ms of jitter under the 300 ms asked for; the upper one leaves time
    // for the reads and a busy machine.
    QVERIFY2(step >= 250 && step < 1500, qPrintable(QString::number(step)));
}

// Leaves out port() on purpose: the bare number 3 has to lead to the shared simulator, and its
// serial number proves that it did.
void TstConsoleRead::portNumberFollowsItsVariable() {
    // KV4870_COM3 names the simulator's link (SimProcess::startAsPort3).
    const ConsoleRun r = runConsole({"read", "--port", "3", "--format", "json"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.contains("\"serial\":\"TESTSN0011223344\""));
}

void TstConsoleRead::failuresNameWhatFailed() {
    // The silent and refusing meters each take the link's five attempts, so
    // the three runs go side by side.
    SimProcess silent, refusing;
    QVERIFY(silent.start({"--no-pacing", "--fault", "silence"}));
    QVERIFY(refusing.start({"--no-pacing", "--fault", "exception:2"}));
    // A path in the simulator's own folder under a name that nothing here creates, so opening it
    // has to fail.
    const QString missing = sim_.folder() + "/no-such-port";
    struct Case {
        QStringList args;
        // The cases keep the failures apart: 3 for a port that cannot be opened, 4 for no reply, 5
        // for a request the meter refused.
        int exitCode;
        QRegularExpression line;
    };
    const Case cases[] = {
        {{"read", "--port", missing},
         3,
         QRegularExpression("^kv4870: port " + QRegularExpression::escape(missing) +
                            " cannot be opened: .+$")},
        {{"read", "--port", silent.linkPath()},
         4,
         QRegularExpression("^kv4870: read: no reply from the meter at address 15 on " +
                            QRegularExpression::escape(silent.linkPath()) +
                            R"( \(gave up after 5 attempts\)$)")},
        {{"read", "--port", refusing.linkPath()},
         5,
         QRegularExpression(
             R"(^kv4870: read: the meter at address 15 refused it \(exception code 2\)$)")},
        {{"read", "--port", sim_.linkPath(), "--address", "16"},
         4,
         QRegularExpression("^kv4870: read: no reply from the meter at address 16 on .+$")},
    };
    // QProcess can be neither copied nor moved, so the vector holds pointers to the processes.
    std::vector<std::unique_ptr<QProcess>> runs;
    // All are started before the first wait, so the test takes about as long as its slowest run
    // and not the sum of them.
    for (const Case& c : cases) {
        runs.push_back(std::make_unique<QProcess>());
        runs.back()->start(consoleBinary(), c.args);
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        QProcess& p = *runs[i];
        // Runs and cases share the index. Waiting in this order costs nothing, as the later runs
        // go on meanwhile.
        QVERIFY(p.waitForFinished(kvtest::kPatienceMs));
        QCOMPARE(p.exitCode(), cases[i].exitCode);
        QVERIFY(p.readAllStandardOutput().isEmpty());
        const QByteArray err = p.readAllStandardError();
        // One line end means one message. A second line, even a helpful one, would break the rule
        // that a failure is told in a single line.
        QCOMPARE(err.count('\n'), 1);
        QVERIFY2(cases[i].line.match(QString::fromUtf8(err.trimmed())).hasMatch(), err.constData());
    }
}

// The adapter goes away for a while: the watch says so, opens the port again
// until it is back, and goes on; a signal then ends it with 0.
void TstConsoleRead::watchSurvivesARemovedAdapter() {
    SimProcess meter;
    // The control path lets the test change the fault while the meter runs; the other fault tests
    // fix it at the start.
    QVERIFY(meter.start({"--no-pacing", "--control", meter.controlPath()}));
    QProcess p;
    p.start(consoleBinary(), {"read", "--port", meter.linkPath(), "--watch", "0.2", "--timeout",
                              "100", "--format", "csv"});
    QVERIFY(p.waitForStarted());
    QByteArray out;
    QByteArray err;
    // Takes in new output and counts rows without the header. It is -1 before anything is printed,
    // and 2 needs three line ends.
    const auto rows = [&] { return (out += p.readAllStandardOutput()).count('\n') - 1; };
    QTRY_VERIFY_WITH_TIMEOUT(rows() >= 2, kvtest::kPatienceMs);
    // The lock by the device's number, held while the port is open.
    struct stat st {};
    // stat follows the link to the device itself, so st_rdev holds the number the lock is named
    // after. This has to come before the adapter vanishes, when there is still a device to ask.
    QCOMPARE(::stat(meter.linkPath().toLocal8Bit().constData(), &st), 0);
    const QString lock = QStringLiteral("/run/lock/") +
                         kv::deviceNumberLockName(major(st.st_rdev), minor(st.st_rdev));
    // Only noted here, while the port is surely open, and checked further down, once the removal
    // has been reported.
    const bool lockHere = QFileInfo::exists(lock);
    QVERIFY(meter.control("fault vanish:4000\n"));
    const QByteArray removedLine = " was removed\n";
    // Each read empties the buffer, so the text is collected in err. The checks at the end need
    // all of it, in order.
    QTRY_VERIFY_WITH_TIMEOUT((err += p.readAllStandardError()).contains(removedLine),
                             kvtest::kPatienceMs);
    // Gone with the device: the system gives its number to the next one,
    // which another program (a test running beside this one) may lock at once.
    QVERIFY2(lockHere, qPrintable(lock));
    // A lock file that is gone passes, and so does one that holds another process's number. Only
    // this watch's own number in the first line means that it kept the lock of a removed device.
    if (QFile held(lock); held.open(QIODevice::ReadOnly))
        QVERIFY2(held.readLine().trimmed() != QByteArray::number(p.processId()), qPrintable(lock));
    const QByteArray back = meter.linkPath().toUtf8() + " is back\n";
    QTRY_VERIFY_WITH_TIMEOUT((err += p.readAllStandardError()).contains(back), kvtest::kPatienceMs);
    QVERIFY(meter.control("fault none\n"));
    // Counted after the port is back, so the two further rows have to come from passes made since
    // then and not from before the removal.
    const qsizetype before = rows();
    QTRY_VERIFY_WITH_TIMEOUT(rows() >= before + 2, kvtest::kPatienceMs);
    ::kill(pid_t(p.processId()), SIGTERM);
    // SIGTERM here, SIGINT in the plain watch test: either one ends a watch with exit code 0.
    QVERIFY(p.waitForFinished(kvtest::kPatienceMs));
    QCOMPARE(p.exitCode(), 0);
    err += p.readAllStandardError();
    const QByteArray removed =
        "kv4870: read: the adapter on " + meter.linkPath().toUtf8() + " was removed\n";
    const QByteArray retrying =
        "kv4870: trying to open " + meter.linkPath().toUtf8() + " again every 30 s at most\n";
    // Searching for the two joined lines shows that the retry notice comes straight after the
    // removal, with nothing between them.
    QVERIFY2(err.contains(removed + retrying), err.constData());
    QVERIFY2(err.indexOf(retrying) < err.indexOf("kv4870: " + back), err.constData());
    out += p.readAllStandardOutput();
    // Passes went on after the adapter came back: the last record is a whole one.
    const QList<QByteArray> last = out.trimmed().split('\n').last().split(',');
    // The size is checked first because the indexes rely on it. The serial number is the one the
    // simulator has when started without --serial.
    QVERIFY2(last.size() > 3 && last[1] == "1" && last[2] == "KV4870SN00012345",
             out.right(400).constData());
}

// How many requests go out before a command gives up, and what it says: an
// exception reply is the meter's answer, final at once unless --retries is
// given; silence takes --retries attempts of --timeout each.
void TstConsoleRead::timeoutAndRetries_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    // The number of requests expected on the wire, counted from the simulator's log and not taken
    // from the program's own message.
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("error"); // a pattern
    const QString refused =
        R"(^kv4870: read: the meter at address 15 refused it \(exception code 2\)$)";
    QTest::newRow("exception, final at once")
        << "exception:2" << QStringList{} << 5 << 1 << refused;
    // The contrast to the first row: with --retries given, the same refusal is asked for three
    // times, and the message and exit code stay the same.
    QTest::newRow("exception, --retries 3 tries it again")
        << "exception:2" << QStringList{"--retries", "3", "--timeout", "100"} << 5 << 3 << refused;
    QTest::newRow("exception, --retries 1")
        << "exception:2" << QStringList{"--retries", "1"} << 5 << 1 << refused;
    QTest::newRow("silence, two short attempts")
        << "silence" << QStringList{"--timeout", "50", "--retries", "2"} << 4 << 2
        << R"(^kv4870: read: no reply from the meter at address 15 on .+ \(gave up after 2 attempts\)$)";
    // Without --retries silence gets five attempts, while a refusal gets one. The short timeout
    // only keeps the row quick.
    QTest::newRow("silence, the window's five")
        << "silence" << QStringList{"--timeout", "20"} << 4 << 5
        << R"(^kv4870: read: no reply .+ \(gave up after 5 attempts\)$)";
}

void TstConsoleRead::timeoutAndRetries() {
    QFETCH(QString, fault);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(int, requests);
    QFETCH(QString, error);
    SimProcess meter;
    // Each row has its own meter and so its own log, which holds the traffic of this one command
    // and nothing from the row before.
    const QString log = meter.folder() + "/wire.log";
    QVERIFY(meter.start({"--no-pacing", "--fault", fault, "--wire-log", log}));
    const ConsoleRun r = runConsole(QStringList{"read", "--port", meter.linkPath()} + options);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(QRegularExpression(error).match(QString::fromUtf8(r.err.trimmed())).hasMatch(),
             r.err.constData());
    // However many attempts were made, the failure is told once.
    QCOMPARE(errorLines(r).size(), 1);
    int sent = 0;
    // The log holds both directions, so replies are left out: the refusing meter answers every
    // request, which would double the count.
    for (const WireEntry& e : readWireEntries(log))
        sent += e.fromTool() ? 1 : 0;
    QCOMPARE(sent, requests);
}

// -v: every request and reply on stderr, stdout the same record as without
// it; a silent address shows each attempt's wait and the give-up.
void TstConsoleRead::verboseTracesTheFramesOnStderr() {
    const ConsoleRun plain = runConsole(QStringList{"read", "--format", "csv"} + port());
    const ConsoleRun traced = runConsole(QStringList{"read", "--format", "csv", "-v"} + port());
    QCOMPARE(traced.exitCode, 0);
    // The meter's values and the time move between two runs, so only the header and the number of
    // lines can be compared, not the rows.
    QCOMPARE(traced.out.split('\n').first(), plain.out.split('\n').first());
    QCOMPARE(traced.out.split('\n').size(), plain.out.split('\n').size());
    QVERIFY(plain.err.isEmpty());
    const QList<QByteArray> lines = errorLines(traced);
    QCOMPARE(lines.size(), 18); // the nine reads of a pass, each request with its reply
    // 0F is address 15, and 03 and 04 are the Modbus functions that read registers. Asking for
    // attempt 1 means that no read of the pass needed a repeat.
    const QRegularExpression send("^kv4870: send 0F 0[34] [0-9A-F ]+ \\(attempt 1\\)$");
    const QRegularExpression reply("^kv4870: reply after \\d+ ms: 0F 0[34] [0-9A-F ]+$");
    // Steps by pairs: even lines are requests, odd ones their replies. The size check above keeps
    // i + 1 within the list.
    for (qsizetype i = 0; i < lines.size(); i += 2) {
        QVERIFY2(send.match(QString::fromLatin1(lines[i])).hasMatch(), lines[i].constData());
        QVERIFY2(reply.match(QString::fromLatin1(lines[i + 1])).hasMatch(),
                 lines[i + 1].constData());
    }

    // No meter has address 99 on this line, so the healthy simulator can play the silent one
    // without a fault.
    const ConsoleRun silent = runConsole(
        QStringList{"read", "--address", "99", "--timeout", "20", "--retries", "2", "--verbose"} +
        port());
    QCOMPARE(silent.exitCode, 4);
    QVERIFY(silent.out.isEmpty());
    const QList<QByteArray> s = errorLines(silent);
    // Two attempts with two lines each, the give-up and the final error make six.
    QVERIFY2(s.size() >= 6, silent.err.constData());
    // 63 is address 99 in hexadecimal, so the address option has reached the frame itself.
    QVERIFY(s[0].startsWith("kv4870: send 63 03 ") && s[0].endsWith("(attempt 1)"));
    QVERIFY2(s[1].startsWith("kv4870: no whole reply after ") && s[1].endsWith("to attempt 1"),
             s[1].constData());
    QVERIFY(s[2].endsWith("(attempt 2)"));
    QVERIFY(s[3].endsWith("to attempt 2"));
    QCOMPARE(s[4], QByteArray("kv4870: gave up"));
}

// Builds main with a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TstConsoleRead)
#include "tst_console_read.moc"

// Every exit code of every command in one table, against a simulated meter
// of its own for each row: the command line, the meter's fault, a signal sent
// once a frame of the tool is on the wire, and the code, stdout and stderr.
#include "console_run.h"
#include "patience.h"
#include "sim_process.h"
#include "wire_frames.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <csignal>

using namespace kvtest;

namespace {

// Whether the tool has sent a frame starting with `hexPrefix` (any frame
// when empty).
bool toolSent(const QString& wireLog, const QByteArray& hexPrefix) {
    // The log is read afresh on each call, so polling this sees frames written since the last try.
    // The hex is upper-cased before the comparison, so `hexPrefix` has to be upper case too: "0F"
    // matches, "0f" never would.
    for (const WireEntry& e : readWireEntries(wireLog))
        if (e.fromTool() && e.bytes.toHex().toUpper().startsWith(hexPrefix)) return true;
    return false;
}

// Counts by the same match as toolSent, so the prefix that triggered a signal can be used
// afterwards to total the frames. The conditional binds looser than &&, so an entry adds 1 only
// when both tests hold.
int toolFrames(const QString& wireLog, const QByteArray& hexPrefix) {
    int n = 0;
    for (const WireEntry& e : readWireEntries(wireLog))
        n += e.fromTool() && e.bytes.toHex().toUpper().startsWith(hexPrefix) ? 1 : 0;
    return n;
}

} // namespace

// Qt Test pairs the two slots by name: exitCodes_data fills the table, then exitCodes runs once
// for each row.
class TstConsoleExitCodes : public QObject {
    Q_OBJECT
  private slots:
    void exitCodes_data();
    void exitCodes();
};

void TstConsoleExitCodes::exitCodes_data() {
    // Each row streams its values in the order of these columns, and exitCodes fetches them by the
    // same names and types. A new column therefore needs a value in every row below.
    QTest::addColumn<QStringList>("meter");  // the simulator's options
    QTest::addColumn<QStringList>("args");   // %port: its link; %dir: its folder
    QTest::addColumn<int>("signal");         // sent once `waitFor` is on the wire; 0: none
    QTest::addColumn<QByteArray>("waitFor"); // hex prefix of a frame of the tool
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // patterns of the whole stdout and stderr
    QTest::addColumn<QString>("err");
    const QStringList fast{"--no-pacing"};
    const QStringList silent{"--no-pacing", "--fault", "silence"};
    const QStringList refusing{"--no-pacing", "--fault", "exception:2"};
    // For rows that signal the tool in mid-run: slow replies keep it busy while the test is still
    // polling the wire log for the frame.
    const QStringList slow{"--turnaround-ms", "150"};
    // Keeps the rows that wait out a silent meter short.
    const QStringList quick{"--timeout", "20", "--retries", "1"};
    const QString none = "^$";

    // A dot doesn't match a newline here, so the pattern asks for a header line and one record
    // line, not merely some output.
    QTest::newRow("read: done") << fast << QStringList{"read", "--format", "csv"} << 0
                                << QByteArray() << 0 << "^time,complete,.+\n.+\n$" << none;
    QTest::newRow("read: bad usage")
        << fast << QStringList{"read", "--baud", "4800"} << 0 << QByteArray() << 2 << none
        << "^kv4870: --baud: expected 9600 or 19200, got \"4800\"\n$";
    // This row brings its own --port, so exitCodes doesn't append the simulator's link, and the
    // open fails although a meter is running.
    QTest::newRow("read: no such port")
        << fast << QStringList{"read", "--port", "%dir/none"} << 0 << QByteArray() << 3 << none
        << "^kv4870: port %dir/none cannot be opened: .+\n$";
    QTest::newRow("read: no reply") << silent << QStringList{"read"} + quick << 0 << QByteArray()
                                    << 4 << none << "^kv4870: read: no reply .+\n$";
    // A refusal is itself a reply, so no shortened timeout is needed. It gets 5, where silence
    // gets 4.
    QTest::newRow("read: refused") << refusing << QStringList{"read"} << 0 << QByteArray() << 5
                                   << none << "^kv4870: read: .+ refused it .+\n$";
    // An adapter lost during the run shares code 3 with a port that can't be opened; only the
    // message tells them apart. The expected text names %dir/meter, so it relies on the
    // simulator's link having that name.
    const QStringList vanishing{"--no-pacing", "--fault", "vanish:5000"};
    QTest::newRow("read: the adapter removed")
        << vanishing << QStringList{"read", "--timeout", "100"} << 0 << QByteArray() << 3 << none
        << "^kv4870: read: the adapter on %dir/meter was removed\n$";
    QTest::newRow("lp: the adapter removed")
        << vanishing
        << QStringList{"lp", "--from", "1", "--to", "1", "--out", "%dir/x.csv", "--timeout", "100"}
        << 0 << QByteArray() << 3 << none
        << "^kv4870: read before download: the adapter on %dir/meter was removed\n$";
    // SIGINT is 2, the number in the message. The code 130 doesn't follow the signal: the SIGTERM
    // row of set expects 130 as well, with 15 in its message.
    QTest::newRow("read: SIGINT during the pass, no record")
        << slow << QStringList{"read"} << int(SIGINT) << QByteArray("0F") << 130 << none
        << "^kv4870: stopped by signal 2\n$";
    // How many passes fit in before the signal varies, so both patterns repeat a group and need at
    // least one match. The 0 after the first comma is the `complete` column: a failed pass still
    // leaves a record. Ending a watch by signal is its normal end, hence 0 and no "stopped by"
    // line.
    QTest::newRow("read --watch: SIGTERM after failed passes is 0, each pass a record")
        << silent << QStringList{"read", "--watch", "0.1", "--format", "csv"} + quick
        << int(SIGTERM) << QByteArray("0F") << 0 << "^time,complete,[^\n]+\n([^,\n]+,0,[^\n]*\n)+$"
        << "^(kv4870: read: no reply .+\n)+$";

    QTest::newRow("set: done") << fast << QStringList{"set", "--ct", "5"} << 0 << QByteArray() << 0
                               << "^CT Ratio Setting: written and read back\n$" << none;
    // The simulator drops the write, so the tool learns of it only by reading back. Both streams
    // carry text here: the outcome on stdout, the difference on stderr.
    QTest::newRow("set: the read-back differs")
        << QStringList{"--no-pacing", "--ignore-writes", "4130"} << QStringList{"set", "--ct", "5"}
        << 0 << QByteArray() << 5 << "^CT Ratio Setting: written, read back different\n$"
        << "^kv4870: read-back differs: CT Ratio Setting: .+\n$";
    // The refusal already meets the read that precedes the writes, so stdout has no line about a
    // setting.
    QTest::newRow("set: refused") << refusing << QStringList{"set", "--ct", "5"} << 0
                                  << QByteArray() << 5 << none
                                  << "^kv4870: read before setting: .+ refused it .+\n$";
    // Relies on the simulator starting with an interval of 15 min; asking for 30 is then a change,
    // which is turned down as a usage error.
    QTest::newRow("set: an interval without --yes")
        << fast << QStringList{"set", "--group1", "8,30"} << 0 << QByteArray() << 2 << none
        << "^kv4870: --group1: the interval changes from 15 to 30 min\\..+\n$";
    // Four writes leave room for the signal to land between them. The pattern needs at least one
    // line of each kind, so 1 to 3 writes may have gone out: after two, it is two "written, not
    // read back" lines, two "not written" lines and "after 2 of 4 writes".
    QTest::newRow("set: SIGTERM after the first write")
        << slow << QStringList{"set",       "--display", "1=101",     "--display", "2=102",
                               "--display", "3=103",     "--display", "4=104"}
        << int(SIGTERM) << QByteArray("0F10") << 130
        << "^(Display Item Setting: written, not read back\n)+(Display Item Setting: not "
           "written\n)+$"
        << "^kv4870: stopped by signal 15 after \\d of 4 writes\n$";

    // The limit comes from the meter, not the command line: with 10 intervals held, 11 is the
    // first value out of range. It still counts as bad usage, code 2.
    QTest::newRow("lp: --to past the valid intervals")
        << QStringList{"--no-pacing", "--lp1-intervals", "10"}
        << QStringList{"lp", "--from", "1", "--to", "11", "--out", "%dir/x.csv"} << 0
        << QByteArray() << 2 << none << "^kv4870: --to 11: .+ holds 10 valid intervals.+\n$";
    QTest::newRow("lp: no such directory")
        << fast << QStringList{"lp", "--from", "1", "--to", "1", "--out", "%dir/no/x.csv"} << 0
        << QByteArray() << 6 << none << "^kv4870: %dir/no/x.csv: no such directory %dir/no\n$";
    QTest::newRow("lp: no reply")
        << silent << QStringList{"lp", "--from", "1", "--to", "1", "--out", "%dir/x.csv"} + quick
        << 0 << QByteArray() << 4 << none << "^kv4870: read before download: no reply .+\n$";

    QTest::newRow("monitor: done") << fast << QStringList{"monitor", "--passes", "1"} << 0
                                   << QByteArray() << 0 << "^(.+\n)+$" << none;
    // One failed pass doesn't end the run: {2} asks for an error line from both passes before the
    // tool exits with 4.
    QTest::newRow("monitor: every pass failed")
        << silent << QStringList{"monitor", "--passes", "2"} + quick << 0 << QByteArray() << 4
        << "^(.+\n)+$"
        << "^(kv4870: poll pass: no reply .+\n){2}$";

    // Narrows the scan to one baud rate and one stop bit setting, so only the addresses vary.
    const QStringList oneLine{"--bauds", "19200", "--stop-bits", "1"};
    QTest::newRow("scan: found") << fast
                                 << QStringList{"scan", "--first-address", "15", "--last-address",
                                                "15"} +
                                        oneLine
                                 << 0 << QByteArray() << 0
                                 << "^address 15, 19200 baud, 1 stop bit: serial .+\n1 meter "
                                    "found: address 15 at 19200 baud \\(stop bits 1\\)\\.\n$"
                                 << none;
    // The simulator is healthy but answers at 15, as the row above shows, so the range 16 to 17
    // finds nobody. That counts as no reply, code 4.
    QTest::newRow("scan: none answered")
        << fast << QStringList{"scan", "--first-address", "16", "--last-address", "17"} + oneLine
        << 0 << QByteArray() << 4 << none
        << "^kv4870: No meter answered on %dir/meter at addresses 16 to 17, 19200 baud, 1 stop "
           "bits\\..+\n$";

    QTest::newRow("export: no such file")
        << fast << QStringList{"export", "--in", "%dir/none.csv"} << 0 << QByteArray() << 6 << none
        << "^kv4870: .*none.csv.*\n$";
    QTest::newRow("unknown command") << fast << QStringList{"reed"} << 0 << QByteArray() << 2
                                     << none << "^kv4870: unknown command \"reed\".+\n$";
}

void TstConsoleExitCodes::exitCodes() {
    QFETCH(QStringList, meter);
    QFETCH(QStringList, args);
    QFETCH(int, signal);
    QFETCH(QByteArray, waitFor);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    SimProcess sim;
    const QString log = sim.folder() + "/wire.log";
    QVERIFY(sim.start(meter + QStringList{"--wire-log", log}));
    // In a pattern the folder has to be escaped, or a dot in its path would match any character;
    // in an argument it must stay as it is. The text is taken by value, so the row's own string is
    // unchanged.
    const auto place = [&](QString text, bool pattern) {
        const QString dir = pattern ? QRegularExpression::escape(sim.folder()) : sim.folder();
        return text.replace("%dir", dir);
    };
    for (QString& a : args)
        a = place(a, false);
    // `export` reads a file and "reed" is no command, so neither is given a port. Every other row
    // gets the link of its own simulator unless it names a port.
    if (!args.contains("--port") && args.front() != "export" && args.front() != "reed")
        args += QStringList{"--port", sim.linkPath()};

    QProcess p;
    p.start(consoleBinary(), args);
    QVERIFY(p.waitForStarted(kPatienceMs));
    if (signal != 0) {
        // Signalling right after the start could hit the tool before it handles signals or has
        // sent anything. A timeout here fails the row without sending the signal.
        QTRY_VERIFY_WITH_TIMEOUT(toolSent(log, waitFor), kPatienceMs);
        ::kill(pid_t(p.processId()), signal);
    }
    QVERIFY(p.waitForFinished(kPatienceMs));
    // A process killed by the signal would report CrashExit, so this shows that the tool caught it
    // and exited by itself; only then does its exit code mean anything.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    const QString stdOut = QString::fromUtf8(p.readAllStandardOutput());
    const QString stdErr = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(p.exitCode() == exitCode, qPrintable(QString::number(p.exitCode()) + u' ' + stdErr));
    // hasMatch accepts a match anywhere in the text; it is the ^ and $ in each pattern that make
    // it cover the whole stream.
    QVERIFY2(QRegularExpression(place(out, true)).match(stdOut).hasMatch(), qPrintable(stdOut));
    QVERIFY2(QRegularExpression(place(err, true)).match(stdErr).hasMatch(), qPrintable(stdErr));
    if (args.front() == "set" && signal != 0) {
        // What it says was written is what went out, and that alone.
        const int written = int(stdOut.count(": written, not read back"));
        // Frames starting 0F10 are the writes. With two lines reported as written, exactly two
        // such frames must be in the log, so a write sent but not reported, or sent twice, fails
        // here.
        QCOMPARE(toolFrames(log, "0F10"), written);
        QCOMPARE(
            stdErr,
            QStringLiteral("kv4870: stopped by signal 15 after %1 of 4 writes\n").arg(written));
    }
}

QTEST_GUILESS_MAIN(TstConsoleExitCodes)
#include "tst_console_exit_codes.moc"

// kv4870 scan end to end: the window's search finds the simulated meter at
// its address and line settings, and says so when nothing answers.
#include "console_run.h"
#include "sim_process.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace kvtest;

// Runs the scan command over small search plans and checks which meter it reports, or how it
// explains that it found none. A slot that needs a meter starts its own simulator with the
// address, line settings or delay it is about. The plans name few addresses and mostly one baud
// rate and one stop bit setting, because every further combination is one more wait for an answer.
// The exit codes are those of read: 0, 3 for the port, 4 for no reply.
class TstConsoleScan : public QObject {
    Q_OBJECT
  private slots:
    void findsTheMeterWhereItIs();
    void nothingAnswersGivesNoReply();
    void aSlowMeterNamesTheOption();
    void portThatCannotOpen();
};

void TstConsoleScan::findsTheMeterWhereItIs() {
    SimProcess sim;
    QVERIFY(sim.start({"--no-pacing", "--address", "20", "--baud", "9600", "--stop-bits", "2",
                       "--serial", "SCANSN0000000020"}));
    // Four addresses with one baud rate and one stop bit setting make four probes at most. The
    // meter at 20 is third, so the search first has to get past two silent addresses. Both formats
    // use the same plan.
    const QStringList plan{
        "scan", "--port",  sim.linkPath(), "--first-address", "18", "--last-address",
        "21",   "--bauds", "9600",         "--stop-bits",     "2",  "--allowance",
        "400"};
    const ConsoleRun text = runConsole(plan);
    QCOMPARE(text.exitCode, 0);
    const QList<QByteArray> lines = text.out.split('\n');
    QVERIFY2(lines.size() >= 2, text.out.constData());
    QVERIFY2(lines[0].startsWith("address 20, 9600 baud, 2 stop bits: serial SCANSN0000000020, "
                                 "reply in "),
             lines[0].constData());
    QVERIFY2(lines[0].endsWith(" ms"), lines[0].constData());
    QVERIFY(!lines[1].isEmpty()); // the search's summary

    const ConsoleRun json = runConsole(plan + QStringList{"--format", "json"});
    QCOMPARE(json.exitCode, 0);
    // One meter found gives one line, so the whole output can be parsed as a single object.
    QCOMPARE(json.out.count('\n'), 1);
    const QJsonObject hit = QJsonDocument::fromJson(json.out).object();
    QCOMPARE(hit.value("address").toInt(), 20);
    QCOMPARE(hit.value("baud").toInt(), 9600);
    QCOMPARE(hit.value("stop_bits").toInt(), 2);
    QCOMPARE(hit.value("serial").toString(), QString("SCANSN0000000020"));
    QCOMPARE(hit.value("exception_code").toInt(), 0);
    // A missing key would read as 0, so this also shows that the time is there.
    QVERIFY(hit.value("response_ms").toDouble() > 0);
}

void TstConsoleScan::nothingAnswersGivesNoReply() {
    SimProcess sim;
    QVERIFY(sim.start({"--no-pacing", "--address", "20"}));
    // The range ends at 3 while the meter is at 20, so the line works but nobody is addressed.
    const ConsoleRun r =
        runConsole({"scan", "--port", sim.linkPath(), "--first-address", "1", "--last-address", "3",
                    "--bauds", "19200", "--stop-bits", "1"});
    QCOMPARE(r.exitCode, 4);
    QVERIFY(r.out.isEmpty());
    QCOMPARE(errorLines(r).size(), 1);
    // -v: a line a probe before the summary, stdout as it was.
    const ConsoleRun traced =
        runConsole({"scan", "--port", sim.linkPath(), "--first-address", "1", "--last-address", "3",
                    "--bauds", "19200", "--stop-bits", "1", "-v"});
    QCOMPARE(traced.exitCode, 4);
    QVERIFY(traced.out.isEmpty());
    const QList<QByteArray> probes = errorLines(traced);
    // Three probes and the summary.
    QCOMPARE(probes.size(), 4);
    // Both %1 take the same number, as the range starts at 1: the second probe is "probe 2/3:
    // address 2".
    for (int i = 0; i < 3; ++i)
        QCOMPARE(probes[i],
                 QStringLiteral("kv4870: probe %1/3: address %1, 19200 baud, 1 stop bits")
                     .arg(i + 1)
                     .toUtf8());
    QCOMPARE(probes[3], errorLines(r)[0]);
    // The port as it was given, a device path here.
    QVERIFY2(r.err.startsWith("kv4870: No meter answered on " + sim.linkPath().toUtf8() +
                              " at addresses 1 to 3, 19200 baud, 1 stop bits."),
             r.err.constData());
}

void TstConsoleScan::aSlowMeterNamesTheOption() {
    SimProcess sim;
    // The meter waits 150 ms before it answers and the search below allows 40, so its reply comes
    // too late to count.
    QVERIFY(sim.start({"--no-pacing", "--address", "2", "--turnaround-ms", "150"}));
    const ConsoleRun r =
        runConsole({"scan", "--port", sim.linkPath(), "--first-address", "1", "--last-address", "9",
                    "--bauds", "19200", "--stop-bits", "1", "--allowance", "40"});
    QCOMPARE(r.exitCode, 4);
    QCOMPARE(errorLines(r).size(), 1);
    QVERIFY2(r.err.contains(" ms after the request; a slow meter or gateway?); not counted as "
                            "found. Search again with a longer allowance (--allowance MS).\n"),
             r.err.constData());
    // A late reply must not be mistaken for a different meter's answer or for a broken frame,
    // which would send the user looking in the wrong place.
    QVERIFY2(!r.err.contains("another slave") && !r.err.contains("damaged"), r.err.constData());
}

void TstConsoleScan::portThatCannotOpen() {
    // Needs no simulator: the search ends at the port, before any address is tried.
    const ConsoleRun r = runConsole({"scan", "--port", "/nonexistent/tty", "--last-address", "2"});
    QCOMPARE(r.exitCode, 3);
    QCOMPARE(errorLines(r).size(), 1);
    // The path appears twice, once as the port that was asked for and once inside the reason.
    QCOMPARE(r.err, QByteArray("kv4870: /nonexistent/tty could not be opened: /nonexistent/tty: "
                               "no such device. Check the adapter and the port number.\n"));
}

QTEST_GUILESS_MAIN(TstConsoleScan)
#include "tst_console_scan.moc"

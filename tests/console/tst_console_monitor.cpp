// kv4870 monitor end to end: every frame of the passes on stdout, as the
// traffic monitor shows it, and the link's give-up among them.
#include "console_run.h"
#include "sim_process.h"

#include <QTest>

using namespace kvtest;

class TstConsoleMonitor : public QObject {
    Q_OBJECT
  private slots:
    void everyFrameOfThePassesIsALine();
    void csvHasTheExportHeader();
};

void TstConsoleMonitor::everyFrameOfThePassesIsALine() {
    SimProcess sim;
    QVERIFY(sim.start({"--no-pacing"}));
    const ConsoleRun r = runConsole({"monitor", "--port", sim.linkPath(), "--passes", "2"});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    // Two passes of nine reads, each a request and its reply.
    QCOMPARE(lines.size(), 36);
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        QVERIFY2(line.contains(i % 2 == 0 ? "→" : "←"), line.constData());
        QVERIFY2(line.count('\t') >= 3, line.constData());
    }
    // The first request is the pass's first read: holding registers from 4096.
    QVERIFY2(lines[0].contains("0F 03 10 00 00 64"), lines[0].constData());
}

void TstConsoleMonitor::csvHasTheExportHeader() {
    SimProcess sim;
    QVERIFY(sim.start({"--no-pacing"}));
    const ConsoleRun r =
        runConsole({"monitor", "--port", sim.linkPath(), "--passes", "1", "--format", "csv"});
    QCOMPARE(r.exitCode, 0);
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 1 + 18);
    const int columns = int(lines[0].count(',')) + 1;
    QVERIFY(columns > 3);
    QVERIFY2(lines[1].contains("0F 03 10 00 00 64"), lines[1].constData());
}

QTEST_GUILESS_MAIN(TstConsoleMonitor)
#include "tst_console_monitor.moc"

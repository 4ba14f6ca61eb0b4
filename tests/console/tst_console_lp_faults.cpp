// kv4870 lp when the meter stops answering in the middle of a download: the
// file keeps whole batches only, the exit code says so, and --resume brings
// the rest once the meter is back.
#include "console_run.h"
#include "file_size_limit.h"
#include "lp_files.h"
#include "patience.h"
#include "sim_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace kvtest;

class TstConsoleLpFaults : public QObject {
    Q_OBJECT
  private slots:
    void meterFallsSilentMidDownload();
    void fileErrorMidDownloadEndsAtOnce();
    void failedFirstWriteLeavesNoFile();
};

void TstConsoleLpFaults::meterFallsSilentMidDownload() {
    constexpr int kIntervals = 100;
    SimProcess sim;
    QVERIFY(sim.startAsPort3({"--no-pacing", "--lp1-intervals", QString::number(kIntervals)}));
    const QString ref = sim.folder() + "/ref.csv";
    const QString out = sim.folder() + "/out.csv";
    const QStringList range{"--from", "1", "--to", QString::number(kIntervals), "--port", "3"};
    QCOMPARE(runConsole(QStringList{"lp", "--out", ref} + range).exitCode, 0);

    QProcess p;
    p.start(consoleBinary(), QStringList{"lp", "--out", out} + range);
    QVERIFY(p.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(recordLines(fileBytes(out)) >= 16, kvtest::kPatienceMs);
    QVERIFY(sim.control("fault silence\n"));
    QVERIFY(p.waitForFinished(kvtest::kPatienceMs));
    QCOMPARE(p.exitCode(), 4);
    const QByteArray stopped = fileBytes(out);
    const int saved = recordLines(stopped);
    QVERIFY(stopped.endsWith("\r\n"));
    QVERIFY2(saved % 4 == 0 && saved < kIntervals, qPrintable(QString::number(saved)));
    const QByteArray err = p.readAllStandardError();
    QCOMPARE(err.count('\n'), 1);
    QCOMPARE(QString::fromUtf8(err),
             QStringLiteral("kv4870: download at interval %1: no reply from the meter at address "
                            "15 on %2 (gave up after 5 attempts); %3 holds intervals 1 to %4, "
                            "continue with --resume\n")
                 .arg(saved + 1)
                 .arg(sim.linkPath(), out)
                 .arg(saved));

    QVERIFY(sim.control("fault none\n"));
    const ConsoleRun resumed = runConsole(QStringList{"lp", "--out", out, "--resume"} + range);
    QCOMPARE(resumed.exitCode, 0);
    QCOMPARE(withoutDateLine(fileBytes(out)), withoutDateLine(fileBytes(ref)));
}

// The file cannot be written any more (here: a folder took its name, as a
// full disk or a folder turned read-only would refuse the next batch): the
// system's reason and exit code 6 at once, the port's lock given back.
void TstConsoleLpFaults::fileErrorMidDownloadEndsAtOnce() {
    SimProcess sim;
    QVERIFY(sim.startAsPort3({"--lp1-intervals", "200"}));
    const QString out = sim.folder() + "/out.csv";
    QProcess p;
    p.start(consoleBinary(),
            QStringList{"lp", "--out", out, "--from", "1", "--to", "200", "--port", "3"});
    QVERIFY(p.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(recordLines(fileBytes(out)) >= 4, kvtest::kPatienceMs);
    const int saved = recordLines(fileBytes(out));
    QVERIFY(QFile::remove(out));
    QVERIFY(QDir().mkdir(out));
    QVERIFY2(p.waitForFinished(kvtest::kPatienceMs), "lp hung after the file error");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 6);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(err.count(u'\n'), 1);
    const QRegularExpression line("^kv4870: Cannot save load profile data to " +
                                  QRegularExpression::escape(out) + ": .*[Ii]s a directory.*; " +
                                  QRegularExpression::escape(out) +
                                  " holds intervals 1 to (\\d+), continue with --resume\n$");
    const auto m = line.match(err);
    QVERIFY2(m.hasMatch(), qPrintable(err));
    QVERIFY(m.captured(1).toInt() >= saved);
    // The port is free again: another run opens it.
    QCOMPARE(runConsole({"read", "--port", "3", "--format", "json"}).exitCode, 0);
}

// The very first write of the file fails (a limit on file sizes refuses it
// as a full disk would, after the port's lock is written): the system's
// reason and exit code 6, and neither the file nor its resume record is left
// behind, empty or cut, to be taken for a download.
void TstConsoleLpFaults::failedFirstWriteLeavesNoFile() {
    SimProcess sim;
    QVERIFY(sim.startAsPort3({"--lp1-intervals", "20"}));
    const QString out = sim.folder() + "/first.csv";
    ConsoleRun run;
    {
        FileSizeLimit limit(100); // the lock's few lines fit, the header lines do not
        QVERIFY(limit.ok());
        run = runConsole({"lp", "--out", out, "--from", "1", "--to", "20", "--port", "3"});
    }
    QCOMPARE(run.exitCode, 6);
    QVERIFY2(run.err.contains("File too large"), run.err.constData());
    QVERIFY2(!QFileInfo::exists(out), qPrintable(QString::number(QFileInfo(out).size())));
    QVERIFY(!QFileInfo::exists(out + ".resume"));
    QCOMPARE(QDir(sim.folder()).entryList({"first*"}, QDir::Files), QStringList{});
    // Nothing in the way of the same download once the disk takes it.
    QCOMPARE(runConsole({"lp", "--out", out, "--from", "1", "--to", "20", "--port", "3"}).exitCode,
             0);
}

QTEST_GUILESS_MAIN(TstConsoleLpFaults)
#include "tst_console_lp_faults.moc"

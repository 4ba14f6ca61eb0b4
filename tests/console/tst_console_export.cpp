// kv4870 export end to end: the program writes the chart window's exports of a
// downloaded file, and names the line of a file it cannot read.
#include "console_run.h"
#include "lpread/lp_data_reader.h"
#include "lpread/lp_tables.h"
#include "lpread/lp_tidy_export.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

// Two downloads of one day into the same file, the second with other channels.
const QByteArray kTwoSections = "Date : 1/27/11  8:30:00 AM\r\n"
                                "Date,Time,Vln_avg(point),PF_avg\r\n"
                                "2011/1/27,8:15:0,230.5000,0.9500\r\n"
                                "2011/1/27,8:0:0,230.0000,0.9400\r\n"
                                "Date : 1/27/11  9:00:00 AM\r\n"
                                "Date,Time,kWh+(total)\r\n"
                                "2011/1/27,8:0:0,12.5000\r\n";

// The marker keeps a file that can't be opened distinct from an empty one and shows up in the
// output of a failed comparison.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

} // namespace

// Each test works in a temporary folder of its own, removed when the test returns, and needs no
// meter: the console program is run on files alone.
class TstConsoleExport : public QObject {
    Q_OBJECT
  private slots:
    void writesTheWindowsExports_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("files");
        // The two sections have different channels, so tidy needs a table and a numbered file for
        // each. The long format below holds both in one file.
        QTest::newRow("tidy: a file a set of channels")
            << "tidy" << QStringList{"lp_tidy_1.csv", "lp_tidy_2.csv"};
        QTest::newRow("long: one file") << "long" << QStringList{"lp_long.csv"};
    }
    void writesTheWindowsExports() {
        QFETCH(QString, format);
        QFETCH(QStringList, files);
        QTemporaryDir dir;
        // No --out is passed below, so the program derives the output base from this name: lp.csv
        // gives lp_tidy_1.csv in the same folder.
        const QString in = dir.filePath("lp.csv");
        QFile f(in);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kTwoSections);
        // Closing flushes the bytes to disk before another process reads them.
        f.close();

        const kvtest::ConsoleRun r = kvtest::runConsole({"export", "--in", in, "--format", format});
        QCOMPARE(r.exitCode, 0);
        QByteArray listed;
        // Stdout is compared exactly: the full path of each file written, one to a line, in the
        // order of `files`.
        for (const QString& name : files)
            listed += dir.filePath(name).toLocal8Bit() + '\n';
        QCOMPARE(r.out, listed);
        // The same bytes as the chart window's export of the same file.
        const kv::LpReadResult read = kv::readLpDataFile(in);
        QVERIFY(read.ok());
        const auto expected = kv::lpExportFiles(kv::lpTables(read.data), dir.filePath("lp"),
                                                format == "long" ? kv::LpExportFormat::Long
                                                                 : kv::LpExportFormat::Tidy);
        // Without this check, an empty list from the library would let the loop below pass with
        // nothing compared.
        QCOMPARE(int(expected.size()), files.size());
        for (const kv::LpExportFile& e : expected)
            QCOMPARE(fileBytes(e.path), e.bytes);
        // The comparison above only shows that program and library agree; this one checks the
        // start of the header against fixed text.
        if (format == "tidy")
            QVERIFY(fileBytes(dir.filePath("lp_tidy_1.csv")).startsWith("timestamp,"));
    }

    void aFileItCannotReadIsNamedWithItsLine() {
        QTemporaryDir dir;
        const QString in = dir.filePath("bad.csv");
        QFile f(in);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The bad value, abc under PF_avg, stands on the third line, after the date line and the
        // headings. That is the 3 looked for in the message.
        f.write("Date : x\r\nDate,Time,PF_avg\r\n2011/1/27,8:0:0,abc\r\n");
        f.close();
        const kvtest::ConsoleRun r = kvtest::runConsole({"export", "--in", in});
        QCOMPARE(r.exitCode, 6);
        QVERIFY(r.out.isEmpty());
        const QList<QByteArray> lines = kvtest::errorLines(r);
        // Has to come before lines[0] is used, which would be out of range if the program had
        // printed no error.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].contains("bad.csv") && lines[0].contains("3"), lines[0].constData());
        // Tidy is the default format and a single set of channels gets no number, so this is the
        // name a successful run would have used. A failed read must not leave it behind.
        QVERIFY(!QFile::exists(dir.filePath("bad_tidy.csv")));
    }

    // What export refuses, and what --force and --out - change: each row runs
    // in a folder holding lp.csv (one set of channels) and two.csv (two).
    void refusalsAndOutputs_data() {
        QTest::addColumn<QStringList>("args"); // %d the folder
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out"); // %d the folder; exact
        QTest::addColumn<QString>("err");
        // Opening a FIFO for reading blocks until something opens it for writing, and nothing here
        // does. The program has to check the file type before it opens the file.
        QTest::newRow("FIFO refused") << QStringList{"--in", "%d/fifo"} << 6 << ""
                                      << "kv4870: --in %d/fifo: not a regular file (a FIFO, a "
                                         "device or a folder is not read)\n";
        QTest::newRow("folder refused") << QStringList{"--in", "%d"} << 6 << ""
                                        << "kv4870: --in %d: not a regular file (a FIFO, a "
                                           "device or a folder is not read)\n";
        QTest::newRow("missing input") << QStringList{"--in", "%d/none.csv"} << 6 << ""
                                       << "kv4870: --in %d/none.csv: no such file\n";
        // The base is `old`, so the output would be old_tidy.csv, which refusalsAndOutputs creates
        // before the run.
        QTest::newRow("existing output refused")
            << QStringList{"--in", "%d/lp.csv", "--out", "%d/old"} << 6 << ""
            << "kv4870: %d/old_tidy.csv exists; add --force to replace it\n";
        QTest::newRow("existing output replaced with --force")
            << QStringList{"--in", "%d/lp.csv", "--out", "%d/old", "--force"} << 0
            << "%d/old_tidy.csv\n"
            << "";
        QTest::newRow("output folder missing")
            << QStringList{"--in", "%d/lp.csv", "--out", "%d/no/x"} << 6 << ""
            << "kv4870: %d/no/x_tidy.csv: no such directory %d/no\n";
        // With - the data itself goes to stdout instead of a list of paths. The time 8:0:0 is
        // padded to 08:00:00, while the value keeps its digits as read, 12.5000.
        QTest::newRow("to stdout")
            << QStringList{"--in", "%d/lp.csv", "--out", "-", "-f", "long"} << 0
            << "timestamp,channel,value\r\n2011-01-27T08:00:00,kWh+(total),12.5000\r\n"
            << "";
        // Two tidy tables have different columns and can't share one stream. That is bad usage,
        // code 2, unlike the file errors above with 6.
        QTest::newRow("to stdout, two files")
            << QStringList{"--in", "%d/two.csv", "--out", "-"} << 2 << ""
            << "kv4870: --out -: %d/two.csv holds 2 sets of channels, a file each; give --out "
               "BASE\n";
    }
    void refusalsAndOutputs() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QTemporaryDir dir;
        // The QFile is closed and flushed as it goes out of scope, so each file is complete before
        // the program starts.
        const auto write = [&](const QString& name, const QByteArray& bytes) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        write("two.csv", kTwoSections);
        write("lp.csv", "Date : x\r\nDate,Time,kWh+(total)\r\n2011/1/27,8:0:0,12.5000\r\n");
        write("old_tidy.csv", "keep");
        QVERIFY(::mkfifo(dir.filePath("fifo").toLocal8Bit().constData(), 0600) == 0);
        for (QString& a : args)
            a.replace("%d", dir.path());
        const kvtest::ConsoleRun r = kvtest::runConsole(QStringList{"export"} + args);
        // Checked before the exit code, so a run that hangs, on the FIFO for instance, is reported
        // as such.
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(QString::fromUtf8(r.out), out.replace("%d", dir.path()));
        QCOMPARE(QString::fromUtf8(r.err), err.replace("%d", dir.path()));
        // Checked in every row, not just those that name `old`: the file must still hold "keep"
        // unless --force was given, and must not hold it if it was.
        const bool replaced = args.contains("--force");
        QCOMPARE(fileBytes(dir.filePath("old_tidy.csv")) == "keep", !replaced);
    }
};

QTEST_GUILESS_MAIN(TstConsoleExport)
#include "tst_console_export.moc"

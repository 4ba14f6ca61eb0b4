// kv4870 export end to end: the program writes the chart window's exports of a
// downloaded file, and names the line of a file it cannot read.
#include "console_run.h"
#include "lpdata/lp_data_reader.h"
#include "lpdata/lp_tables.h"
#include "lpdata/lp_tidy_export.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Two downloads of one day into the same file, the second with other channels.
const QByteArray kTwoSections = "Date : 1/27/11  8:30:00 AM\r\n"
                                "Date,Time,Vln_avg(point),PF_avg\r\n"
                                "2011/1/27,8:15:0,230.5000,0.9500\r\n"
                                "2011/1/27,8:0:0,230.0000,0.9400\r\n"
                                "Date : 1/27/11  9:00:00 AM\r\n"
                                "Date,Time,kWh+(total)\r\n"
                                "2011/1/27,8:0:0,12.5000\r\n";

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

} // namespace

class TstConsoleExport : public QObject {
    Q_OBJECT
  private slots:
    void writesTheWindowsExports_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("tidy: a file a set of channels")
            << "tidy" << QStringList{"lp_tidy_1.csv", "lp_tidy_2.csv"};
        QTest::newRow("long: one file") << "long" << QStringList{"lp_long.csv"};
    }
    void writesTheWindowsExports() {
        QFETCH(QString, format);
        QFETCH(QStringList, files);
        QTemporaryDir dir;
        const QString in = dir.filePath("lp.csv");
        QFile f(in);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kTwoSections);
        f.close();

        const kvtest::ConsoleRun r = kvtest::runConsole({"export", "--in", in, "--format", format});
        QCOMPARE(r.exitCode, 0);
        QByteArray listed;
        for (const QString& name : files)
            listed += dir.filePath(name).toLocal8Bit() + '\n';
        QCOMPARE(r.out, listed);
        // The same bytes as the chart window's export of the same file.
        const kv::LpReadResult read = kv::readLpDataFile(in);
        QVERIFY(read.ok());
        const auto expected = kv::lpExportFiles(kv::lpTables(read.data), dir.filePath("lp"),
                                                format == "long" ? kv::LpExportFormat::Long
                                                                 : kv::LpExportFormat::Tidy);
        QCOMPARE(int(expected.size()), files.size());
        for (const kv::LpExportFile& e : expected)
            QCOMPARE(fileBytes(e.path), e.bytes);
        if (format == "tidy")
            QVERIFY(fileBytes(dir.filePath("lp_tidy_1.csv")).startsWith("timestamp,"));
    }

    void aFileItCannotReadIsNamedWithItsLine() {
        QTemporaryDir dir;
        const QString in = dir.filePath("bad.csv");
        QFile f(in);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Date : x\r\nDate,Time,PF_avg\r\n2011/1/27,8:0:0,abc\r\n");
        f.close();
        const kvtest::ConsoleRun r = kvtest::runConsole({"export", "--in", in});
        QCOMPARE(r.exitCode, 6);
        QVERIFY(r.out.isEmpty());
        const QList<QByteArray> lines = kvtest::errorLines(r);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].contains("bad.csv") && lines[0].contains("3"), lines[0].constData());
        QVERIFY(!QFile::exists(dir.filePath("bad_tidy.csv")));
    }
};

QTEST_GUILESS_MAIN(TstConsoleExport)
#include "tst_console_export.moc"

/*
 * Checks what happens to load-profile text once it is read: how sections become tables, and how
 * tables become CSV bytes and files. tablesOf() takes short LF texts through readLpData() and
 * lpTables(); the tests then look at table fields or at the exact bytes from lpTidyCsv() and
 * lpLongCsv(). lpExportFile() runs on real files in a temporary folder, and one written file is
 * compared with the bytes made in memory. Several tests share kFile, so changing a line in it
 * moves their expected counts, line numbers and bytes.
 */
#include "lpdata/lp_data_reader.h"
#include "lpdata/lp_tables.h"
#include "lpdata/lp_tidy_export.h"

#include <QTemporaryDir>
#include <QTest>

using namespace kv;

namespace {

std::vector<LpTable> tablesOf(QByteArray lf) {
    const LpReadResult r = readLpData(lf.replace("\n", "\r\n"), "f.csv");
    // A failed read ends the whole test program: QVERIFY would leave with a bare return, which a
    // function returning a vector cannot do.
    if (!r.ok()) qFatal("%s", qPrintable(r.error));
    return lpTables(r.data);
}

// Two downloads on one day: intervals 1..3, a gap, then after a resume
// answered No the same group again from interval 2 (repeats), then a group
// with other channels.
const QByteArray kFile = "Date : 2011/1/27  01:00:00\n"
                         "Date,Time,kW_avg(interval),kWh+(total)\n"
                         "2011/1/27,1:0:0,1.5000,100.0000\n"
                         "2011/1/27,1:15:0,2.0000,100.5000\n"
                         "2011/1/27,1:30:0,-2.2500,101.0000\n"
                         "2011/1/27,2:15:0,nan,102.0000\n"
                         "Date : 2011/1/27  03:00:00\n"
                         "Date,Time,kW_avg(interval),kWh+(total)\n"
                         "2011/1/27,1:15:0,2.5000,100.5000\n"
                         "2011/1/27,1:30:0,3.0000,101.0000\n"
                         "Date : 2011/1/27  04:00:00\n"
                         "Date,Time,,PF_avg,PF_avg\n"
                         "2011/1/27,1:0:0,7.0000,0.9000,0.8000\n";

} // namespace

class TestLpTidyExport : public QObject {
    Q_OBJECT
  private slots:
    void tablesMergeSectionsFindGapsAndRepeats() {
        const auto tables = tablesOf(kFile);
        QCOMPARE(tables.size(), 2u);
        const LpTable& t = tables[0];
        // Sections 0 and 1 name the same channels and merge into one table; section 2 names others
        // and gets its own.
        QCOMPARE(t.sections, (std::vector<int>{0, 1}));
        // Six records give four rows, because 1:15 and 1:30 occur in both sections.
        QCOMPARE(t.rowCount(), 4);
        QCOMPARE(t.step, 900);
        // In seconds. From 1:30 to 2:15 is 2700 s, three steps, so two intervals are missing in
        // between.
        QCOMPARE(t.gaps.size(), 1u);
        QCOMPARE(t.gaps[0].missing, 2); // 1:45 and 2:00
        QCOMPARE(t.missingIntervals, 2);
        QCOMPARE(t.repeatedRecords, 2);
        QCOMPARE(t.repeatedTimes.size(), 2u);
        // The record read last wins: the second download's 1:15.
        QCOMPARE(t.value(1, 0), 2.5);
        QCOMPARE(t.lines[1], 9);
        QCOMPARE(t.intervals[1], 1);
        // An empty name is replaced by the channel's position, and a repeated one gets a suffix,
        // so the columns can be told apart.
        QCOMPARE(tables[1].columnNames, (QStringList{"channel_1", "PF_avg", "PF_avg_2"}));
    }

    void tidyBytes() {
        const auto tables = tablesOf(kFile);
        // The nan at 2:15 becomes an empty cell, while the two missing intervals get no row at
        // all.
        QCOMPARE(lpTidyCsv(tables[0]), QByteArray("timestamp,kW_avg(interval),kWh+(total)\r\n"
                                                  "2011-01-27T01:00:00,1.5000,100.0000\r\n"
                                                  "2011-01-27T01:15:00,2.5000,100.5000\r\n"
                                                  "2011-01-27T01:30:00,3.0000,101.0000\r\n"
                                                  "2011-01-27T02:15:00,,102.0000\r\n"));
        QCOMPARE(lpTidyCsv(tables[1]), QByteArray("timestamp,channel_1,PF_avg,PF_avg_2\r\n"
                                                  "2011-01-27T01:00:00,7.0000,0.9000,0.8000\r\n"));
    }

    void longBytes() {
        const auto tables = tablesOf("Date : x\nDate,Time,A,B\n2011/1/27,1:15:0,1.0000,2.0000\n"
                                     "2011/1/27,1:0:0,3.0000,4.0000\n"
                                     "Date : y\nDate,Time,C\n2011/1/27,1:0:0,5.0000\n");
        // Time orders the rows across tables: C at 1:00 comes before A at 1:15. Within one time,
        // table order and then column order hold.
        QCOMPARE(lpLongCsv(tables), QByteArray("timestamp,channel,value\r\n"
                                               "2011-01-27T01:00:00,A,3.0000\r\n"
                                               "2011-01-27T01:00:00,B,4.0000\r\n"
                                               "2011-01-27T01:00:00,C,5.0000\r\n"
                                               "2011-01-27T01:15:00,A,1.0000\r\n"
                                               "2011-01-27T01:15:00,B,2.0000\r\n"));
    }

    void namesThatNeedQuotes() {
        const auto tables = tablesOf("Date : x\nDate,Time,a\"b\n2011/1/27,1:0:0,1.0000\n");
        // The quoted header with its line end takes 18 bytes; the last two are the start of the
        // year.
        QCOMPARE(lpTidyCsv(tables[0]).left(20), QByteArray("timestamp,\"a\"\"b\"\r\n20"));
    }

    void fileHelperWritesOneFilePerSetOfChannels() {
        QTemporaryDir dir;
        const QString in = dir.filePath("12345678_20110127_Group1.CSV");
        QFile f(in);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(kFile).replace("\n", "\r\n"));
        f.close();
        const LpExportResult tidy = lpExportFile(in, LpExportFormat::Tidy);
        QVERIFY2(tidy.error.isEmpty(), qPrintable(tidy.error));
        const QString base = dir.filePath("12345678_20110127_Group1");
        // With no base name given, the input path without its extension is used; two tables give
        // files numbered from 1.
        QCOMPARE(tidy.written, (QStringList{base + "_tidy_1.csv", base + "_tidy_2.csv"}));
        QFile t2(tidy.written[1]);
        QVERIFY(t2.open(QIODevice::ReadOnly));
        QCOMPARE(t2.readAll(), lpTidyCsv(tablesOf(kFile)[1]));

        // A long file holds both sets of channels, so its name needs no number.
        const LpExportResult lng = lpExportFile(in, LpExportFormat::Long, dir.filePath("out"));
        QCOMPARE(lng.written, QStringList{dir.filePath("out_long.csv")});

        const LpExportResult bad = lpExportFile(dir.filePath("missing.csv"), LpExportFormat::Tidy);
        QVERIFY(bad.written.isEmpty());
        QVERIFY(bad.error.contains("missing.csv"));
        const LpExportResult unwritable =
            lpExportFile(in, LpExportFormat::Long, dir.filePath("no/such/dir/x"));
        QVERIFY(unwritable.error.contains("cannot be written"));
    }
};

QTEST_GUILESS_MAIN(TestLpTidyExport)
#include "tst_lp_tidy_export.moc"

/*
 * Builds small recorder files in memory, has readLpData parse them and lpTables group their
 * sections by channel list, and checks the tables and the CSV text that lpTidyCsv and lpLongCsv
 * make from them. The input comes from record, section and sectionP, whose values carry the
 * record's position, so the expected text shows which of several records for one time was kept.
 * describe turns a table into one line, which lets a single comparison cover step, gaps, repeats
 * and rows. The file helper test at the end takes the same input through lpExportFile and a
 * temporary directory. The tests share constants but no changing state, so their order does not
 * matter.
 */
#include "lpread/lp_data_reader.h"
#include "lpread/lp_tables.h"
#include "lpread/lp_tidy_export.h"
#include "lpread/lp_timestamps.h"

#include <QTemporaryDir>
#include <QTest>

using namespace kv;

namespace {

// Takes its argument by value because replace works in place. The text passed in has bare \n line
// ends; one that already had \r\n would end up with \r\r\n. A parse failure ends the whole test
// program through qFatal, since QVERIFY returns without a value and so cannot stand in a function
// that returns tables.
std::vector<LpTable> tablesOf(QByteArray lf) {
    const LpReadResult r = readLpData(lf.replace("\n", "\r\n"), "f.csv");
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

// One record "2011/1/27,h:m:s,<value>,…" at `secs` after midnight.
QByteArray record(int secs, const QByteArray& values) {
    // Hours, minutes and seconds are written without leading zeros, as in kFile: 4500 gives
    // 1:15:0, from 4500 / 3600 = 1, 75 % 60 = 15 and 0. The values go in as they are, so one call
    // can fill several channels, and their number has to match the section's header.
    return QStringLiteral("2011/1/27,%1:%2:%3,")
               .arg(secs / 3600)
               .arg(secs / 60 % 60)
               .arg(secs % 60)
               .toLatin1() +
           values + '\n';
}

// Every section gets the same date line, so sections in a built file differ only by their channels
// and their position, the s0, s1, s2 that describe prints. A channel list such as "P,Q" makes two
// columns.
QByteArray section(const QByteArray& channels) {
    return "Date : 2011/1/27  00:00:00\nDate,Time," + channels + '\n';
}

// One section of channel "P" with a record at each time, the value being
// `value` + the record's position / 100 so that every record is told apart.
QByteArray sectionP(const QList<int>& times, int value) {
    // The position counts from 1, like the interval numbers in the tables: the third record of
    // sectionP(times, 2) is 2.0300 and shows up as 2.03 with #3. Up to 99 records the whole part
    // still names the section; the hundredth would add a full 1 and look like one of the next
    // value.
    QByteArray out = section("P");
    for (int i = 0; i < times.size(); ++i)
        out += record(times[i], QByteArray::number(value + (i + 1) / 100.0, 'f', 4));
    return out;
}

// Cuts the ten characters of the date and the T, so 2011-01-27T01:15:00 becomes 01:15:00. As the
// day is dropped, a plain count of seconds after midnight such as 900 gives the same text as the
// full time of a record.
QString clockOf(std::int64_t t) {
    return lpIsoTimestamp(t).mid(11);
}

// A table in one line: its channels, step, gaps, missing intervals, repeated
// times and the rows kept ("time=values s<section>#<interval>").
QString describe(const LpTable& t) {
    QStringList gaps, repeats, rows;
    // A gap names the last time before it and the first time after it, both of which are rows of
    // the table, and then the number of intervals left out between them.
    for (const LpGap& g : t.gaps)
        gaps << QStringLiteral("%1>%2 x%3").arg(clockOf(g.before), clockOf(g.after)).arg(g.missing);
    for (std::int64_t r : t.repeatedTimes)
        repeats << clockOf(r);
    // Rows are printed in the table's own order, unsorted, so a wrong order in the table fails the
    // comparison.
    for (qsizetype r = 0; r < t.rowCount(); ++r) {
        QStringList values;
        // The default number format drops trailing zeros, so a record written as 1.0000 is
        // expected as 1 and 2.4000 as 2.4.
        for (qsizetype c = 0; c < t.channels.size(); ++c)
            values << QString::number(t.value(r, c));
        rows << QStringLiteral("%1=%2 s%3#%4")
                    .arg(clockOf(t.times[std::size_t(r)]), values.join(u'/'))
                    .arg(t.rowSections[std::size_t(r)])
                    .arg(t.intervals[std::size_t(r)]);
    }
    // Empty lists leave their place blank, which is why the expected texts have "gaps ;" and two
    // spaces in "repeats  +0". The first figure after repeats lists each repeated time once; the
    // one after the plus sign counts the records that gave way.
    return QStringLiteral("%1: step %2; gaps %3; missing %4; repeats %5 +%6; rows %7")
        .arg(t.channels.join(u'|'))
        .arg(t.step)
        .arg(gaps.join(u' '))
        .arg(t.missingIntervals)
        .arg(repeats.join(u' '))
        .arg(t.repeatedRecords)
        .arg(rows.join(u' '));
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test itself
// but supplies the rows for the slot of the same name without that ending, which runs once per row
// and reads its columns with QFETCH.
class TestLpTidyExport : public QObject {
    Q_OBJECT
  private slots:
    void tablesMergeSectionsFindGapsAndRepeats() {
        // The first two sections have the same channels and become one table; the third has others
        // and becomes a second one. Six records go into the first table and four rows remain,
        // because 1:15 and 1:30 stand in both downloads.
        const auto tables = tablesOf(kFile);
        QCOMPARE(tables.size(), 2u);
        const LpTable& t = tables[0];
        QCOMPARE(t.sections, (std::vector<int>{0, 1}));
        QCOMPARE(t.rowCount(), 4);
        // The differences between the rows are 900, 900 and 2700 seconds, and the most frequent is
        // the step. The last one spans three steps, hence two intervals missing.
        QCOMPARE(t.step, 900);
        QCOMPARE(t.gaps.size(), 1u);
        QCOMPARE(t.gaps[0].missing, 2); // 1:45 and 2:00
        QCOMPARE(t.missingIntervals, 2);
        QCOMPARE(t.repeatedRecords, 2);
        QCOMPARE(t.repeatedTimes.size(), 2u);
        // The record read last wins: the second download's 1:15.
        QCOMPARE(t.value(1, 0), 2.5);
        QCOMPARE(t.lines[1], 9);
        QCOMPARE(t.intervals[1], 1);
        // The empty first header becomes channel_1 and the second PF_avg gets a number, so that
        // the columns of the output can be told apart.
        QCOMPARE(tables[1].columnNames, (QStringList{"channel_1", "PF_avg", "PF_avg_2"}));
    }

    // Order, grouping and repeats: interval times (and sections) -> step,
    // gaps, missing intervals, repeats and the rows kept.
    void tables_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one record: no step")
            << sectionP({900}, 1)
            << QStringList{"P: step 0; gaps ; missing 0; repeats  +0; "
                           "rows 00:15:00=1.01 s0#1"};
        // 20 min and 40 min after a 15 min step: one and two intervals left out.
        QTest::newRow("gaps that are no whole multiple of the step")
            << sectionP({0, 900, 1800, 3000, 3900, 6300}, 1)
            << QStringList{"P: step 900; gaps 00:30:00>00:50:00 x1 01:05:00>01:45:00 x2; "
                           "missing 3; repeats  +0; rows 00:00:00=1.01 s0#1 00:15:00=1.02 s0#2 "
                           "00:30:00=1.03 s0#3 00:50:00=1.04 s0#4 01:05:00=1.05 s0#5 "
                           "01:45:00=1.06 s0#6"};
        // 2700 s is exactly three steps and leaves out two, while the 2400 s above, 2.67 steps,
        // also leave out two. The expected counts are thus the number of steps rounded up, less
        // one.
        QTest::newRow("a gap of three steps: two left out")
            << sectionP({0, 900, 3600}, 1)
            << QStringList{"P: step 900; gaps 00:15:00>01:00:00 x2; missing 2; repeats  +0; "
                           "rows 00:00:00=1.01 s0#1 00:15:00=1.02 s0#2 01:00:00=1.03 s0#3"};
        // Two steps of 30 min and two of 15 min: the shorter wins, also when
        // the longer comes first.
        QTest::newRow("step tie, longer first")
            << sectionP({0, 1800, 3600, 4500, 5400}, 1)
            << QStringList{"P: step 900; gaps 00:00:00>00:30:00 x1 00:30:00>01:00:00 x1; "
                           "missing 2; repeats  +0; rows 00:00:00=1.01 s0#1 00:30:00=1.02 s0#2 "
                           "01:00:00=1.03 s0#3 01:15:00=1.04 s0#4 01:30:00=1.05 s0#5"};
        // The same tie with the shorter step first: the differences are 900, 900, 1800 and 1800.
        // The two cases together show that the choice does not hang on which step is met first.
        QTest::newRow("step tie, shorter first")
            << sectionP({0, 900, 1800, 3600, 5400}, 1)
            << QStringList{"P: step 900; gaps 00:30:00>01:00:00 x1 01:00:00>01:30:00 x1; "
                           "missing 2; repeats  +0; rows 00:00:00=1.01 s0#1 00:15:00=1.02 s0#2 "
                           "00:30:00=1.03 s0#3 01:00:00=1.04 s0#4 01:30:00=1.05 s0#5"};
        // The count decides before the length does. The two differences of 900 s are then shorter
        // than the step, and they count neither as gaps nor as missing intervals.
        QTest::newRow("three steps of 30 min beat two of 15 min")
            << sectionP({0, 900, 1800, 3600, 5400, 7200}, 1)
            << QStringList{"P: step 1800; gaps ; missing 0; repeats  +0; rows 00:00:00=1.01 s0#1 "
                           "00:15:00=1.02 s0#2 00:30:00=1.03 s0#3 01:00:00=1.04 s0#4 "
                           "01:30:00=1.05 s0#5 02:00:00=1.06 s0#6"};
        // 0:15 stands twice, 0:30 three times: the record read last wins.
        QTest::newRow("a time twice and a time three times, across downloads")
            << sectionP({0, 900, 1800}, 1) + sectionP({900, 1800}, 2) + sectionP({1800}, 3)
            << QStringList{"P: step 900; gaps ; missing 0; repeats 00:15:00 00:30:00 +3; "
                           "rows 00:00:00=1.01 s0#1 00:15:00=2.01 s1#1 00:30:00=3.01 s2#1"};
        // The rows are sorted by time, but each keeps the interval number of its place in the
        // section. Of the first and third record, both at 0:30, the third stays because it was
        // read later.
        QTest::newRow("a time twice within one section, out of order")
            << sectionP({1800, 900, 1800, 0}, 1)
            << QStringList{"P: step 900; gaps ; missing 0; repeats 00:30:00 +1; "
                           "rows 00:00:00=1.04 s0#4 00:15:00=1.02 s0#2 00:30:00=1.03 s0#3"};
        // The same number of channels under other names is another table.
        QTest::newRow("same width, other names")
            << section("P,Q") + record(0, "1.0000,2.0000") + section("P,R") +
                   record(0, "3.0000,4.0000") + section("P,Q") + record(900, "5.0000,6.0000")
            << QStringList{"P|Q: step 900; gaps ; missing 0; repeats  +0; rows 00:00:00=1/2 s0#1 "
                           "00:15:00=5/6 s2#1",
                           "P|R: step 0; gaps ; missing 0; repeats  +0; rows 00:00:00=3/4 s1#1"};
        // Past 16 rows a sort that is not stable mixes up equal times: two
        // downloads of the same 40 intervals, each written newest first.
        QList<int> times;
        // Counting down makes interval i the record at position 40 - i, so in file order the times
        // fall while the rows are expected to rise.
        for (int i = 39; i >= 0; --i)
            times << i * 900;
        QStringList rows;
        // Every row must come from the second download, s1. Interval 0 was written last there and
        // is expected as 2.4 with #40. A single pair of equal times in the wrong order would show
        // a value starting with 1 and s0.
        for (int i = 0; i < 40; ++i)
            rows << QStringLiteral("%1=%2 s1#%3")
                        .arg(clockOf(i * 900))
                        .arg(2 + (40 - i) / 100.0)
                        .arg(40 - i);
        QStringList repeats;
        for (int i = 0; i < 40; ++i)
            repeats << clockOf(i * 900);
        QTest::newRow("40 intervals downloaded twice, newest first")
            << sectionP(times, 1) + sectionP(times, 2)
            << QStringList{QStringLiteral("P: step 900; gaps ; missing 0; repeats %1 +40; rows %2")
                               .arg(repeats.join(u' '), rows.join(u' '))};
    }
    void tables() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, expected);
        QStringList got;
        // One line per table, in the order in which their channel lists first appear in the file.
        // Comparing the whole lists also catches a table too many or too few.
        for (const LpTable& t : tablesOf(file))
            got << describe(t);
        QCOMPARE(got, expected);
    }

    void tidyBytes() {
        const auto tables = tablesOf(kFile);
        // A value that is no number leaves its field empty, yet the row at 2:15 stays because its
        // other channel has a value. The -2.2500 of the first download is absent, replaced by the
        // repeat at 1:30.
        QCOMPARE(lpTidyCsv(tables[0]), QByteArray("timestamp,kW_avg(interval),kWh+(total)\r\n"
                                                  "2011-01-27T01:00:00,1.5000,100.0000\r\n"
                                                  "2011-01-27T01:15:00,2.5000,100.5000\r\n"
                                                  "2011-01-27T01:30:00,3.0000,101.0000\r\n"
                                                  "2011-01-27T02:15:00,,102.0000\r\n"));
        QCOMPARE(lpTidyCsv(tables[1]), QByteArray("timestamp,channel_1,PF_avg,PF_avg_2\r\n"
                                                  "2011-01-27T01:00:00,7.0000,0.9000,0.8000\r\n"));
    }

    void longBytes() {
        // The records stand newest first and the two sections have different channels. The long
        // form puts all tables into one list, ordered by time, then by table, then by channel, so
        // C of the second section comes between the two times of A and B.
        const auto tables = tablesOf("Date : x\nDate,Time,A,B\n2011/1/27,1:15:0,1.0000,2.0000\n"
                                     "2011/1/27,1:0:0,3.0000,4.0000\n"
                                     "Date : y\nDate,Time,C\n2011/1/27,1:0:0,5.0000\n");
        QCOMPARE(lpLongCsv(tables), QByteArray("timestamp,channel,value\r\n"
                                               "2011-01-27T01:00:00,A,3.0000\r\n"
                                               "2011-01-27T01:00:00,B,4.0000\r\n"
                                               "2011-01-27T01:00:00,C,5.0000\r\n"
                                               "2011-01-27T01:15:00,A,1.0000\r\n"
                                               "2011-01-27T01:15:00,B,2.0000\r\n"));
    }

    // Past 16 rows a sort that is not stable mixes the tables of one time:
    // two sets of channels over the same 12 intervals.
    void longRowsOfOneTimeKeepTheTableOrder() {
        // Two tables of 12 rows make 24 entries in which every time occurs twice, enough to pass
        // the 16 named above.
        QList<int> times;
        for (int i = 11; i >= 0; --i)
            times << i * 900;
        QByteArray file = section("A");
        QByteArray expected = "timestamp,channel,value\r\n";
        for (int t : times)
            file += record(t, "1.0000");
        file += section("B");
        for (int t : times)
            file += record(t, "2.0000");
        for (int i = 0; i < 12; ++i) {
            // clockOf supplies only the time of day here; the date is the one that record writes
            // into every line.
            const QByteArray stamp = "2011-01-27T" + clockOf(i * 900).toLatin1();
            expected += stamp + ",A,1.0000\r\n" + stamp + ",B,2.0000\r\n";
        }
        QCOMPARE(lpLongCsv(tablesOf(file)), expected);
    }

    // Header names: trimmed, an empty one numbered by its column, a repeat
    // numbered from 2 (also when it differs only in spaces).
    void columnNames_data() {
        QTest::addColumn<QStringList>("channels");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("empty and blank")
            << QStringList{"", "kW", "  "} << QStringList{"channel_1", "kW", "channel_3"};
        QTest::newRow("three times")
            << QStringList{"PF", "PF", "PF"} << QStringList{"PF", "PF_2", "PF_3"};
        QTest::newRow("spaces around") << QStringList{" kW ", "kW"} << QStringList{"kW", "kW_2"};
    }
    // Checks the naming alone, without a file. Both lists run in parallel: the name at a position
    // belongs to the channel at the same position.
    void columnNames() {
        QFETCH(QStringList, channels);
        QFETCH(QStringList, names);
        QCOMPARE(lpUniqueColumnNames(channels), names);
    }

    void namesThatNeedQuotes() {
        const auto tables = tablesOf("Date : x\nDate,Time,a\"b\n2011/1/27,1:0:0,1.0000\n");
        // A quote inside a name is doubled and the name is put in quotes. The 20 characters are 10
        // for "timestamp,", 6 for the quoted name, 2 for the line end and the first 2 of the year.
        QCOMPARE(lpTidyCsv(tables[0]).left(20), QByteArray("timestamp,\"a\"\"b\"\r\n20"));
    }

    void fileHelperWritesOneFilePerSetOfChannels() {
        QTemporaryDir dir;
        const QString in = dir.filePath("12345678_20110127_Group1.CSV");
        QFile f(in);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The replacement is made on a copy, because kFile is constant and the comparison further
        // down reads it again.
        f.write(QByteArray(kFile).replace("\n", "\r\n"));
        // Closing writes out what is still buffered; lpExportFile opens the file by its name and
        // would otherwise read an incomplete one.
        f.close();
        const LpExportResult tidy = lpExportFile(in, LpExportFormat::Tidy);
        QVERIFY2(tidy.error.isEmpty(), qPrintable(tidy.error));
        // Without a third argument the output goes beside the input, under its name without the
        // extension. Two tables give two files, numbered from 1.
        const QString base = dir.filePath("12345678_20110127_Group1");
        QCOMPARE(tidy.written, (QStringList{base + "_tidy_1.csv", base + "_tidy_2.csv"}));
        QFile t2(tidy.written[1]);
        QVERIFY(t2.open(QIODevice::ReadOnly));
        QCOMPARE(t2.readAll(), lpTidyCsv(tablesOf(kFile)[1]));

        // The third argument is the start of the output path, not a directory: "out" becomes
        // out_long.csv. The long form holds both tables in one file, so no number is added.
        const LpExportResult lng = lpExportFile(in, LpExportFormat::Long, dir.filePath("out"));
        QCOMPARE(lng.written, QStringList{dir.filePath("out_long.csv")});

        const LpExportResult bad = lpExportFile(dir.filePath("missing.csv"), LpExportFormat::Tidy);
        QVERIFY(bad.written.isEmpty());
        QVERIFY(bad.error.contains("missing.csv"));
        // The input is the good one again, so the error can only come from the output path, whose
        // directories do not exist.
        const LpExportResult unwritable =
            lpExportFile(in, LpExportFormat::Long, dir.filePath("no/such/dir/x"));
        QVERIFY(unwritable.error.contains("cannot be written"));
    }
};

QTEST_GUILESS_MAIN(TestLpTidyExport)
#include "tst_lp_tidy_export.moc"

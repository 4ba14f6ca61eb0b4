/*
 * Checks the load-profile reader from bytes in memory up to files on disk. The accepted inputs are
 * turned into short text lines by describe() and compared whole, together with the number of
 * warnings; the rejected ones are compared by the start of their error, which carries file name
 * and line. Another test writes lines with the download's own functions and feeds them back in
 * pieces through LpDataReader. The last tests use readLpDataFile() for progress, stopping and
 * paths that are not regular files. A line cut at the end of the input costs that record and gives
 * a warning, while a malformed line with its line end fails the whole read.
 */
#include "loadprofile/lp_csv.h"
#include "lpread/lp_data_reader.h"
#include "lpread/lp_timestamps.h"

#include "patience.h"

#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace kv;

namespace {

// One text per section ("S<header line> <date> [names]") followed by one per
// record ("L<line> <ISO time> v1 v2 …").
QStringList describe(const LpData& data) {
    QStringList out;
    for (const LpSection& s : data.sections) {
        // The date and the names go in through one arg() call, which fills both places in a single
        // pass, so a percent sign in the date text cannot be taken for a place marker.
        out << QStringLiteral("S%1 %2 [%3]")
                   .arg(s.headerLine)
                   .arg(s.headerDate, s.channels.join(u'|'));
        for (qsizetype r = 0; r < s.rowCount(); ++r) {
            QString row = QStringLiteral("L%1 %2")
                              .arg(s.lines[std::size_t(r)])
                              .arg(lpIsoTimestamp(s.times[std::size_t(r)]));
            // The count of values follows the channel list, also where names are empty. One
            // nameless channel prints "[]" just as no channel does, and only the value after the
            // time tells them apart.
            for (qsizetype c = 0; c < s.channels.size(); ++c)
                row += u' ' + QString::number(s.value(r, c), 'g', 10);
            out << row;
        }
    }
    return out;
}

// Give it LF text only: a CR LF already present would become CR CR LF.
QByteArray crlf(QByteArray lf) {
    return lf.replace("\n", "\r\n");
}

const QByteArray kOneSection = "Date : 2011/1/27  08:05:00\n"
                               "Date,Time,Vln_avg(point),I_avg(point),kW_avg(interval)\n"
                               "2011/1/27,8:0:0,230.5000,1.2500,0.5000\n"
                               "2011/1/27,8:15:0,231.0000,-1.0000,0.0000\n";

} // namespace

class TestLpDataReader : public QObject {
    Q_OBJECT
  private slots:
    void reads_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("warnings");
        const QStringList one{
            "S1 2011/1/27  08:05:00 [Vln_avg(point)|I_avg(point)|kW_avg(interval)]",
            "L3 2011-01-27T08:00:00 230.5 1.25 0.5", "L4 2011-01-27T08:15:00 231 -1 0"};
        QTest::newRow("one section, LF") << kOneSection << one << 0;
        QTest::newRow("one section, CR LF") << crlf(kOneSection) << one << 0;
        // Every line the download writes ends in CR LF: one without it was
        // cut while it was written, whatever it looks like.
        QTest::newRow("blank lines and a last line without line end")
            << QByteArray("\r\n" + crlf(kOneSection).chopped(2) + "")
            << QStringList{"S2 2011/1/27  08:05:00 [Vln_avg(point)|I_avg(point)|kW_avg(interval)]",
                           "L4 2011-01-27T08:00:00 230.5 1.25 0.5"}
            << 1;
        // All three fields parse and their number is right, so the missing line end is the one
        // sign that 81 may be the start of a longer value.
        QTest::newRow("cut inside the last value, every value a number")
            << crlf(kOneSection) + "2011/1/27,8:30:0,231.0000,712.5000,81" << one << 1;
        // A CR alone does not end the line, so even this complete record is dropped.
        QTest::newRow("cut between CR and LF")
            << crlf(kOneSection) + "2011/1/27,8:30:0,231.0000,712.5000,81.2500\r" << one << 1;
        // Spaces hold no record, so nothing is lost and no warning is given.
        QTest::newRow("blank last line without line end") << crlf(kOneSection) + "  " << one << 0;
        QTest::newRow("two sections with other columns")
            << crlf(kOneSection + "Date : 2011/1/27  09:00:00\n"
                                  "Date,Time,kWh+(total)\n"
                                  "2011/1/27,8:30:0,1234.5678\n")
            << (one + QStringList{"S5 2011/1/27  09:00:00 [kWh+(total)]",
                                  "L7 2011-01-27T08:30:00 1234.5678"})
            << 0;
        // Resume answered No: a new header pair, then the same intervals again.
        QTest::newRow("resume No repeats intervals")
            << crlf("Date : a\nDate,Time,PF_avg\n2011/1/27,8:0:0,0.9000\n2011/1/27,8:15:0,0.9100\n"
                    "Date : b\nDate,Time,PF_avg\n2011/1/27,8:0:0,0.9000\n")
            << QStringList{"S1 a [PF_avg]", "L3 2011-01-27T08:00:00 0.9",
                           "L4 2011-01-27T08:15:00 0.91", "S5 b [PF_avg]",
                           "L7 2011-01-27T08:00:00 0.9"}
            << 0;
        // The download writes "Date,Time," and "date,time," for a group with no channels.
        QTest::newRow("DC = 0")
            << crlf("Date : x\nDate,Time,\n2011/1/27,8:0:0,\n2011/1/27,8:15:0,\n")
            << QStringList{"S1 x []", "L3 2011-01-27T08:00:00", "L4 2011-01-27T08:15:00"} << 0;
        // The column line looks the same as with no channels; it is the value in the first record
        // that makes this one channel.
        QTest::newRow("one channel of an unknown code has no name")
            << crlf("Date : x\nDate,Time,\n2011/1/27,8:0:0,5.0000\n")
            << QStringList{"S1 x []", "L3 2011-01-27T08:00:00 5"} << 0;
        QTest::newRow("records before any header (file created again mid-download)")
            << crlf("2012/2/29,23:59:59,1.0000,2.0000\n")
            << QStringList{"S0  [|]", "L1 2012-02-29T23:59:59 1 2"} << 0;
        QTest::newRow("impossible date left out with a warning")
            << crlf("Date : x\nDate,Time,PF_avg\n2011/13/1,8:0:0,1.0000\n2011/2/3,24:0:0,1.0000\n"
                    "2011/2/3,0:0:0,1.0000\n")
            << QStringList{"S1 x [PF_avg]", "L5 2011-02-03T00:00:00 1"} << 2;
        // Second 60, minute 60 and 29 February 2011 are left out, which makes three warnings. The
        // row above with 2012/2/29 shows the same day accepted in a leap year.
        QTest::newRow("the last second of a minute, hour and day; one past each left out")
            << crlf("Date : x\nDate,Time,PF_avg\n2011/2/3,8:59:59,1.0000\n2011/2/3,8:0:60,2.0000\n"
                    "2011/2/3,8:60:0,3.0000\n2011/2/29,0:0:0,4.0000\n2011/2/28,23:59:59,5.0000\n")
            << QStringList{"S1 x [PF_avg]", "L3 2011-02-03T08:59:59 1", "L7 2011-02-28T23:59:59 5"}
            << 3;
        // One value where three are named would be an error on a finished line; without the line
        // end it counts as cut.
        QTest::newRow("cut short in the last record")
            << crlf(kOneSection) + "2011/1/27,8:30:0,231.0" << one << 1;
        QTest::newRow("cut short inside the last record's values")
            << crlf(kOneSection) + "2011/1/27,8:30:0,231.0000,1.0" << one << 1;
        // These three words count as numbers and give no warning, unlike other words in a value
        // column.
        QTest::newRow("non-finite values the download writes")
            << crlf("Date : x\nDate,Time,A,B,C\n2011/1/27,8:0:0,nan,inf,-inf\n")
            << QStringList{"S1 x [A|B|C]", "L3 2011-01-27T08:00:00 nan inf -inf"} << 0;
    }
    void reads() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, expected);
        QFETCH(int, warnings);
        const LpReadResult r = readLpData(bytes, "f.csv");
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(describe(r.data), expected);
        QCOMPARE(r.data.warnings.size(), warnings);
    }

    // The expected text is only the start of the message, so wording after it may change without
    // touching these rows.
    void rejects_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << QByteArray() << "f.csv, line 1: the file is empty";
        QTest::newRow("other CSV") << QByteArray("name,age\nx,1\n")
                                   << "f.csv, line 1: not a load-profile file of this tool";
        QTest::newRow("a NUL") << crlf(kOneSection).insert(70, 1, '\0')
                               << "f.csv, line 2: a NUL byte at column 43";
        // The length is passed because the literal holds NUL bytes, at which a plain C string
        // would end.
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)
                                << "f.csv, line 1: not a load-profile file";
        // The date with its comma takes 10 characters, the time with its comma 7 and the digit 1,
        // which puts the bad byte at column 19.
        QTest::newRow("binary in a record") << crlf(kOneSection + "2011/1/27,8:30:0,1\x02,2,3\n")
                                            << "f.csv, line 5: binary byte 0x02 at column 19";
        // Columns are counted from the date, so the second value is column 4.
        QTest::newRow("word in a value column")
            << crlf(kOneSection + "2011/1/27,8:30:0,230.0000,abc,1.0000\n")
            << "f.csv, line 5: column 4 (I_avg(point)): \"abc\" is not a number";
        // A decimal comma splits 230,5 into two fields, which shows up as one value too many.
        QTest::newRow("comma decimal")
            << crlf(kOneSection + "2011/1/27,8:30:0,230,5,1.0,1.0\n")
            << "f.csv, line 5: 4 values where the column line (line 2) names 3";
        QTest::newRow("too few values, line ended")
            << crlf(kOneSection + "2011/1/27,8:30:0,230.0000\n")
            << "f.csv, line 5: 1 values where the column line (line 2) names 3 channels";
        QTest::newRow("date line without its column line")
            << crlf("Date : x\n2011/1/27,8:0:0,1.0\n") << "f.csv, line 2: expected the column line";
        QTest::newRow("cut short after the date line")
            << QByteArray("Date : x\r\n") << "f.csv, line 1: the file ends after the date line";
        // Without the length limit this would look like a last line that was cut.
        QTest::newRow("no line end in a huge binary")
            << QByteArray(200000, 'A') << "f.csv, line 1: a line longer than 65536";
        QTest::newRow("a text line among records")
            << crlf(kOneSection + "hello\n") << "f.csv, line 5: expected a record";
        // The first record settled that there is one channel, so an empty field is now a missing
        // value. In the "DC = 0" row the first record is empty too, and the same field is
        // accepted.
        QTest::newRow("missing value with DC = 1 unnamed")
            << crlf("Date : x\nDate,Time,\n2011/1/27,8:0:0,5.0\n2011/1/27,8:15:0,\n")
            << "f.csv, line 4: column 3 (channel 1): the value is missing";
    }
    void rejects() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        const LpReadResult r = readLpData(bytes, "f.csv");
        QVERIFY(!r.ok());
        QVERIFY2(r.error.startsWith(error), qPrintable(r.error));
    }

    // What the download's own writer writes reads back, in pieces of any size.
    void readsTheWritersLinesInPieces_data() {
        QTest::addColumn<int>("piece");
        // Single bytes split each CR from its LF and every number into digits, so the reader has
        // to carry a partial line from one feed() to the next.
        QTest::newRow("1 byte") << 1;
        QTest::newRow("7 bytes") << 7;
        QTest::newRow("whole") << 100000;
    }
    void readsTheWritersLinesInPieces() {
        QFETCH(int, piece);
        const QStringList names = lpColumnNames({"1", "6", "12"}, 3);
        QStringList lines{
            lpHeaderDateLine(QLocale::c(), QDateTime(QDate(2011, 1, 27), QTime(8, 5))),
            lpHeaderColumnLine(names)};
        for (int i = 0; i < 10; ++i)
            lines << lpRecordLine(
                {QStringLiteral("2011/1/%1").arg(27 + i / 5),
                 QStringLiteral("%1:%2:0").arg(i % 5).arg(15 * (i % 4)),
                 {lpValueText(230 + i * 0.125), lpValueText(-0.5), lpValueText(i)}});
        const QByteArray bytes = lpFileBytes(lines);
        LpDataReader reader("w.csv");
        // The last piece may be shorter, and sliced() must not reach past the end.
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            QVERIFY(reader.feed(
                QByteArrayView(bytes).sliced(at, std::min<qsizetype>(piece, bytes.size() - at))));
        const LpReadResult r = reader.finish();
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.data.sections.size(), 1u);
        const LpSection& s = r.data.sections[0];
        QCOMPARE(s.channels, names);
        QCOMPARE(s.rowCount(), 10);
        QCOMPARE(lpIsoTimestamp(s.times[9]), "2011-01-28T04:15:00");
        QCOMPARE(s.value(9, 0), 231.125);
        QCOMPARE(s.value(9, 1), -0.5);
        QCOMPARE(s.value(9, 2), 9.0);
        QCOMPARE(s.lines[9], 12);
    }

    void readsAFileWithProgressAndStops() {
        QTemporaryDir dir;
        const QString path = dir.filePath("big.csv");
        QByteArray bytes = crlf("Date : x\nDate,Time,A\n");
        // 24 bytes a record, about 4.8 MB together, enough for more than one progress call. They
        // share one time, and the reader keeps them all: repeats are not merged here.
        for (int i = 0; i < 200000; ++i)
            bytes += "2011/1/27,8:0:0,1.0000\r\n";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        QList<qint64> seen;
        // A failing QCOMPARE in the callback leaves only the callback: the test is marked failed
        // but reading goes on.
        const LpReadResult r = readLpDataFile(path, [&](qint64 done, qint64 total) {
            QCOMPARE(total, bytes.size());
            seen << done;
        });
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.data.sections[0].rowCount(), 200000);
        QVERIFY(seen.size() >= 2);
        QCOMPARE(seen.last(), bytes.size());

        // Set before the call, so the stop does not depend on timing.
        std::atomic_bool cancel{true};
        const LpReadResult stopped = readLpDataFile(path, {}, &cancel);
        QCOMPARE(stopped.error, "big.csv: reading stopped");
        QVERIFY(readLpDataFile(dir.filePath("none.csv")).error.contains("cannot be opened"));
    }

    // The warning for a cut last line names the file and the line, for the
    // chart's message line and the exports' error output.
    void cutLastLineNamesFileAndLine() {
        const LpReadResult r =
            readLpData(crlf(kOneSection) + "2011/1/27,8:30:0,231.0000,712.5000,81", "g.csv");
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.data.warnings.size(), 1);
        QVERIFY2(r.data.warnings[0].startsWith("g.csv, line 5: the last line has no line end"),
                 qPrintable(r.data.warnings[0]));
        // A binary byte on that line is still no text file.
        const LpReadResult binary = readLpData(crlf(kOneSection) + "2011/1/27,8:30\x01", "g.csv");
        // Ten characters of date and comma and four of time come first, hence column 15. The line
        // has no end either, yet the result is an error and not the cut-line warning.
        QVERIFY2(binary.error.startsWith("g.csv, line 5: binary byte 0x01 at column 15"),
                 qPrintable(binary.error));
    }

    // Anything that is not a file on disk is refused before it is opened: a
    // FIFO would block the reader in open() with no writer, and in read()
    // with a writer that sends nothing, where no "Stop" reaches it.
    void refusesWhatIsNoRegularFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("FIFO without a writer") << "fifo"
                                               << "is not a regular file";
        // The link itself is no FIFO; what it points to decides.
        QTest::newRow("symbolic link to a FIFO") << "link"
                                                 << "is not a regular file";
        QTest::newRow("character device") << "device"
                                          << "is not a regular file";
        QTest::newRow("folder") << "folder"
                                << "is a folder";
    }
    void refusesWhatIsNoRegularFile() {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString fifo = dir.filePath("pipe.csv");
        // Made for each kind, also for those that do not read it, so the way out below has a FIFO
        // to open.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QString path = fifo;
        if (kind == "link") {
            path = dir.filePath("link.csv");
            QVERIFY(QFile::link(fifo, path));
        } else if (kind == "device") {
            path = "/dev/null";
        } else if (kind == "folder") {
            path = dir.path();
        }
        // A reader that blocks in open() on the FIFO returns once a writer
        // opens it; that end is opened when the test gives up.
        auto reading = std::async(std::launch::async, [path] { return readLpDataFile(path); });
        if (reading.wait_for(std::chrono::milliseconds(kvtest::kPatienceMs)) !=
            std::future_status::ready) {
            // Closed at once: the reader then reads the end of the file.
            const int unblock = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            // With O_NONBLOCK, opening for writing fails at once when no reader has the FIFO open,
            // so there may be no descriptor to close.
            if (unblock >= 0) ::close(unblock);
            // The destructor of a future from std::async waits for its task, so the reader has to
            // be released before QFAIL returns, or the test would hang there.
            reading.wait();
            QFAIL("the reader blocked on the FIFO");
        }
        const LpReadResult r = reading.get();
        QVERIFY(!r.ok());
        // These messages start with the full path, while the stopped read above gives the file
        // name alone.
        QVERIFY2(r.error.startsWith(path + ": " + error), qPrintable(r.error));
    }
};

QTEST_GUILESS_MAIN(TestLpDataReader)
#include "tst_lp_data_reader.moc"

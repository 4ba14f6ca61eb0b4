// kv4870 lp end to end against the simulated meter: the designed file, the
// batches on the wire, the file errors, and a download stopped by a signal
// and resumed.
#include "console_run.h"
#include "lp_files.h"
#include "patience.h"
#include "sim_process.h"
#include "wire_frames.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <csignal>

using namespace kvtest;

namespace {

// Held as valid intervals by group 1 of the simulator. The rows of refusedBeforeTheDownload_data
// spell out 120 and 121 in their texts, so a change here has to be carried over there.
constexpr int kIntervals = 120;

// The simulated meter's record of interval n in group 1 (8 channels of
// item codes 1..5, 7, 9, 11 by default): channel c holds 100 c + 10 + n / 16;
// interval 1 is stamped 2011-01-27 00:00 and the interval is 15 minutes.
QByteArray simRecordLine(int n) {
    // The date below is fixed, so n must stay within 1 to 96, the first day; n = 97 would give
    // hour 24 instead of the next date. Hours and minutes carry no leading zero: n = 3 gives 30
    // minutes and the text "0:30:0".
    const int minutes = (n - 1) * 15;
    QByteArray line = QByteArray("2011/1/27,") + QByteArray::number(minutes / 60) + ':' +
                      QByteArray::number(minutes % 60) + ":0";
    // Sixteenths are exact in binary and in four decimals, so the text can be compared byte for
    // byte without rounding trouble. For n = 3, channel 1 is 100 + 10 + 0.1875, written
    // "110.1875".
    for (int c = 1; c <= 8; ++c)
        line += ',' + QByteArray::number(100 * c + 10 + n / 16.0, 'f', 4);
    return line + "\r\n";
}

// Pointer (register 4173) values written, in order, after the first `skip`
// entries of the wire log.
QList<int> pointerWrites(const QString& wireLog, std::size_t skip) {
    // Each batch of a download shows up here as the interval it starts at, so an empty list means
    // that no batch was asked for. Callers take `skip` from the size of the log just before their
    // run, because the log keeps growing over the tests.
    QList<int> out;
    const std::vector<WireEntry> wire = readWireEntries(wireLog);
    // A skip beyond the log is cut to its size and leaves an empty range. A one-register write has
    // 11 bytes: address, function, register (2), count (2), byte count, value (2) and CRC (2); the
    // size test comes first so that first(4) has its bytes. The value is high byte first at 7 and
    // 8, and the unsigned casts keep a byte above 127 from turning negative: 00 07 gives 7.
    for (const WireEntry& e :
         std::vector<WireEntry>(wire.begin() + qMin(skip, wire.size()), wire.end()))
        if (e.fromTool() && e.bytes.size() == 11 &&
            e.bytes.first(4) == QByteArray::fromHex("0F10104D"))
            out << (std::uint8_t(e.bytes[7]) << 8 | std::uint8_t(e.bytes[8]));
    return out;
}

} // namespace

// Runs the console program against one simulated meter that all the tests share. initTestCase
// downloads the whole of group 1 once into ref.csv, and the later tests use that file as the
// expected content, as an existing file to be refused, or as a file to resume. So each test has to
// leave ref.csv and its .resume record as it found them. The wire log is shared too, so tests note
// its length before a run and look only at what was added. The _data slots supply the rows for the
// test of the same name.
class TstConsoleLp : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void downloadWritesTheDesignedFileInBatches();
    void fileProblemsStopBeforeTheMeterIsAsked_data();
    void fileProblemsStopBeforeTheMeterIsAsked();
    void refusedBeforeTheDownload_data();
    void refusedBeforeTheDownload();
    void stoppedBySignalThenResumed_data();
    void stoppedBySignalThenResumed();

  private:
    // Started in initTestCase; port() and path() are of use only after that, as both ask it for
    // its link and folder.
    SimProcess sim_;
    QString ref_;    // the whole range downloaded in one go
    QString serial_; // the simulated meter's serial number, as its record of ref_ holds it
    QStringList port() const { return {"--port", sim_.linkPath()}; }
    QString path(const QString& name) const { return sim_.folder() + u'/' + name; }
};

// QtTest calls this once before the other tests and skips them if it fails, so they can rely on
// ref.csv, its record and the serial being there.
void TstConsoleLp::initTestCase() {
    // Group 2 gets just 10 intervals, the number that the group 2 downloads below ask for and
    // count.
    QVERIFY(sim_.startAsPort3(
        {"--no-pacing", "--lp1-intervals", QString::number(kIntervals), "--lp2-intervals", "10"}));
    ref_ = path("ref.csv");
    // No --group is given: the record checked below shows that group 1 is the default.
    const ConsoleRun r = runConsole(
        QStringList{"lp", "--from", "1", "--to", QString::number(kIntervals), "--out", ref_} +
        port());
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(recordLines(fileBytes(ref_)), kIntervals);
    // The record beside the file is what a later --resume is compared with. The group, channels
    // and interval checked here are the ones quoted in the refusal texts of
    // refusedBeforeTheDownload_data.
    const QJsonObject record = QJsonDocument::fromJson(fileBytes(ref_ + ".resume")).object();
    QCOMPARE(record.value("from").toInt(), 1);
    QCOMPARE(record.value("group").toInt(), 1);
    QCOMPARE(record.value("channels").toString(), QString("8:1,2,3,4,5,6,7,8"));
    QCOMPARE(record.value("interval_minutes").toInt(), 15);
    serial_ = record.value("serial").toString();
    QVERIFY(!serial_.isEmpty());
    // Only the CSV is copied, not its .resume record, which gives the row "resume a file without
    // its download record" its file.
    QFile::copy(ref_, path("norecord.csv"));
}

// Starts at interval 3, neither the first interval nor a multiple of the batch size, to show that
// batches are counted from --from and that the last one may be short.
void TstConsoleLp::downloadWritesTheDesignedFileInBatches() {
    const QString out = path("part.csv");
    const std::size_t before = readWireEntries(sim_.wireLogPath()).size();
    const ConsoleRun r = runConsole(
        QStringList{"lp", "--group", "1", "--from", "3", "--to", "13", "--out", out} + port());
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, (out + ": intervals 3 to 13 of group 1\n").toUtf8());
    QVERIFY2(r.err.isEmpty(), r.err.constData()); // not a terminal: no progress lines
    const QByteArray file = fileBytes(out);
    // The date line is checked by its beginning only and left out of the comparison below, which
    // covers all the other bytes.
    QVERIFY(file.startsWith("Date : "));
    QByteArray expected = "Date,Time,Vln_avg(point),I_avg(point),kW_avg(interval),"
                          "kVar_avg(interval),kVA_avg(interval),PF_avg,kWh+(total),"
                          "kWh-(total)\r\n";
    for (int n = 3; n <= 13; ++n)
        expected += simRecordLine(n);
    QCOMPARE(withoutDateLine(file), expected);
    // Batches of four from the first interval: 3-6, 7-10, 11-13.
    QCOMPARE(pointerWrites(sim_.wireLogPath(), before), (QList<int>{3, 7, 11}));

    // Group 2 has four channels and a 60 minute interval. Its channel c holds 100 c + 20 in
    // interval 1, plus the same sixteenth as in group 1, hence 120.0625 for channel 1.
    const QString g2 = path("g2.csv");
    QCOMPARE(
        runConsole(QStringList{"lp", "--group", "2", "--from", "1", "--to", "10", "--out", g2} +
                   port())
            .exitCode,
        0);
    const QByteArray g2File = withoutDateLine(fileBytes(g2));
    QVERIFY2(g2File.startsWith("Date,Time,kWh+(total),kvarh+(total),kVAh(total),"
                               "kWh(interval)\r\n"
                               "2011/1/27,0:0:0,120.0625,220.0625,320.0625,420.0625\r\n"),
             g2File.constData());
    QCOMPARE(recordLines(fileBytes(g2)), 10);

    // The tidy export beside the designed file, once the file is whole.
    const QString tidy = path("g2t.csv");
    const ConsoleRun t = runConsole(QStringList{"lp", "--group", "2", "--from", "1", "--to", "10",
                                                "--out", tidy, "--format", "tidy"} +
                                    port());
    QCOMPARE(t.exitCode, 0);
    // With the tidy format stdout names the tidy file alone, while the designed file is still
    // written at --out, with the same records as without the option.
    QCOMPARE(t.out, (path("g2t_tidy.csv") + u'\n').toUtf8());
    QCOMPARE(withoutDateLine(fileBytes(tidy)), g2File);
    const QList<QByteArray> rows = fileBytes(path("g2t_tidy.csv")).split('\n');
    QCOMPARE(rows.size(), 12); // header, ten intervals, nothing after the last line end
    QVERIFY2(rows[0].startsWith("timestamp,"), rows[0].constData());
    QVERIFY2(rows[1].startsWith("2011-01-27T00:00:00,120.0625,220.0625,"), rows[1].constData());
    // Row 10 is interval 10, nine steps of 60 minutes after midnight.
    QVERIFY2(rows[10].startsWith("2011-01-27T09:00:00,"), rows[10].constData());
}

void TstConsoleLp::fileProblemsStopBeforeTheMeterIsAsked_data() {
    // The folder is known only at run time, so the rows carry %1 in both the arguments and the
    // error, and the test puts the folder in.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error"); // the stderr line; %1 the simulator's folder
    QTest::newRow("existing file")
        << QStringList{"--from", "1", "--to", "4", "--out", "%1/ref.csv"}
        << "kv4870: %1/ref.csv exists; continue it with --resume or choose another --out";
    QTest::newRow("resume a missing file")
        << QStringList{"--from", "1", "--to", "4", "--out", "%1/none.csv", "--resume"}
        << "kv4870: --resume: %1/none.csv does not exist";
    // A missing folder is not created: a typing error would scatter folders.
    QTest::newRow("folder missing")
        << QStringList{"--from", "1", "--to", "4", "--out", "%1/none/deeper/x.csv"}
        << "kv4870: %1/none/deeper/x.csv: no such directory %1/none/deeper";
    // ref.csv stands where a folder is needed: a path part that exists but is a file gets the same
    // answer as one that is missing.
    QTest::newRow("folder is a file")
        << QStringList{"--from", "1", "--to", "4", "--out", "%1/ref.csv/x.csv"}
        << "kv4870: %1/ref.csv/x.csv: no such directory %1/ref.csv";
    QTest::newRow("resume a file without its download record")
        << QStringList{"--from", "1", "--to", "4", "--out", "%1/norecord.csv", "--resume"}
        << "kv4870: --resume: %1/norecord.csv.resume cannot be read (No such file or directory), "
           "so where %1/norecord.csv began is not known; download into a new file";
}

// Each download asked for here would lose or repeat intervals, or read past
// what the meter holds: refused after the first pass, before any request of
// the download, the files as they were.
void TstConsoleLp::refusedBeforeTheDownload_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("serial"); // put into the file's record first, when set
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error"); // %1 the simulator's folder
    const QString other = QStringLiteral("kv4870: --resume: %1/ref.csv is another download: ");
    // All the "resume" rows name ref.csv, which is complete and has its record, so what is refused
    // is the mismatch and not the state of the file.
    QTest::newRow("resume with a later --from")
        << QStringList{"--from", "11", "--to", "120", "--out", "%1/ref.csv", "--resume"}
        << QString() << 2 << other + "--from 11, the file begins at interval 1";
    // The differences are reported together on one line: the group, the channels and the interval,
    // each with the value now and the one in the file.
    QTest::newRow("resume another group's file")
        << QStringList{"--group", "2",     "--from",     "1",       "--to",
                       "4",       "--out", "%1/ref.csv", "--resume"}
        << QString() << 2
        << other + "--group 2, the file holds group 1; channels 4:7,9,11,12 now, the file holds "
                   "8:1,2,3,4,5,6,7,8; interval 60 min now, the file's is 15 min";
    // The arguments fit the file; only the serial put into the record differs. %2 becomes the
    // simulated meter's real serial.
    QTest::newRow("resume another meter's file")
        << QStringList{"--from", "1", "--to", "120", "--out", "%1/ref.csv", "--resume"}
        << "OTHER-METER" << 2 << other + "meter serial \"%2\", the file's meter is \"OTHER-METER\"";
    // One interval too many, with a new file: the test also checks that past.csv was not created.
    QTest::newRow("--to past the valid intervals")
        << QStringList{"--from", "100", "--to", "121", "--out", "%1/past.csv"} << QString() << 2
        << "kv4870: --to 121: group 1 of the meter holds 120 valid intervals; choose --to 120 or "
           "less";
    QTest::newRow("resume to past the valid intervals")
        << QStringList{"--from", "1", "--to", "2000", "--out", "%1/ref.csv", "--resume"}
        << QString() << 2
        << "kv4870: --to 2000: group 1 of the meter holds 120 valid intervals; choose --to 120 "
           "or less";
}

void TstConsoleLp::refusedBeforeTheDownload() {
    QFETCH(QStringList, args);
    QFETCH(QString, serial);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    for (QString& a : args)
        a.replace("%1", sim_.folder());
    // Both markers are filled in one call, so a percent sign in the folder's name is not taken for
    // the second one.
    error = error.arg(sim_.folder(), serial_);
    const QString record = ref_ + ".resume";
    const QByteArray recordBefore = fileBytes(record);
    if (!serial.isEmpty()) {
        QByteArray edited = recordBefore;
        // Works on the record's text and so depends on there being no space after the colon. The
        // check below fails the row if nothing was replaced, as the run would then meet an
        // unchanged record.
        edited.replace("\"serial\":\"" + serial_.toUtf8() + '"',
                       "\"serial\":\"" + serial.toUtf8() + '"');
        QVERIFY(edited != recordBefore);
        // The file object ends with this block, which flushes and closes it before the program
        // reads the record.
        QFile f(record);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(edited);
    }
    const QByteArray before = fileBytes(ref_);
    const std::size_t wireBefore = readWireEntries(sim_.wireLogPath()).size();
    const ConsoleRun r = runConsole(QStringList{"lp"} + args + port());
    // Put back before any result is checked: a failing QCOMPARE returns at once and would leave
    // the foreign serial for the rows and tests that follow.
    if (!serial.isEmpty()) {
        QFile f(record);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(recordBefore);
    }
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(QString::fromUtf8(r.err), error + u'\n');
    QVERIFY(r.out.isEmpty());
    QCOMPARE(fileBytes(ref_), before);
    QVERIFY(!QFileInfo::exists(path("past.csv")));
    // The first pass may read the meter; a pointer write would mean that a batch had been started.
    QCOMPARE(pointerWrites(sim_.wireLogPath(), wireBefore), QList<int>());
}

// Exit code 6 marks trouble with the file, as against 2 for the requests refused in
// refusedBeforeTheDownload.
void TstConsoleLp::fileProblemsStopBeforeTheMeterIsAsked() {
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    for (QString& a : args)
        a.replace("%1", sim_.folder());
    // A message can name the folder more than once, and replace fills every place.
    error.replace("%1", sim_.folder());
    const QByteArray before = fileBytes(ref_);
    const ConsoleRun r = runConsole(QStringList{"lp"} + args + port());
    QCOMPARE(r.exitCode, 6);
    QCOMPARE(QString::fromUtf8(r.err), error + u'\n');
    QVERIFY(r.out.isEmpty());
    // Two of the rows have ref.csv in their --out path, so it must come through with the same
    // bytes.
    QCOMPARE(fileBytes(ref_), before);
}

void TstConsoleLp::stoppedBySignalThenResumed_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<QByteArray>("cutOff"); // what a crash could have left after the last line
    QTest::newRow("SIGINT") << int(SIGINT) << QByteArray();
    // The text has no line end and stops inside the first value, so resuming has to drop it before
    // adding records.
    QTest::newRow("SIGTERM, and a line cut off")
        << int(SIGTERM) << QByteArray("2011/1/27,5:0:0,11");
}

void TstConsoleLp::stoppedBySignalThenResumed() {
    QFETCH(int, signal);
    QFETCH(QByteArray, cutOff);
    // Each signal gets a file of its own, since a download into an existing file is refused
    // without --resume.
    const QString out = path(QStringLiteral("stopped%1.csv").arg(signal));
    const QStringList args =
        QStringList{"lp", "--from", "1", "--to", QString::number(kIntervals), "--out", out} +
        port();
    // Started directly and not through runConsole, because the signal has to reach the program
    // while it is still downloading.
    QProcess p;
    p.start(consoleBinary(), args);
    QVERIFY(p.waitForStarted());
    // Twenty records are five batches, so the stop falls well inside the download, with something
    // saved and, as checked below, something left to fetch.
    QTRY_VERIFY_WITH_TIMEOUT(recordLines(fileBytes(out)) >= 20, kvtest::kPatienceMs);
    ::kill(pid_t(p.processId()), signal);
    QVERIFY(p.waitForFinished(kvtest::kPatienceMs));
    // A normal exit shows that the program handled the signal and ended by itself; the code is 130
    // for SIGTERM as well as for SIGINT.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 130);
    const QByteArray stopped = fileBytes(out);
    const int saved = recordLines(stopped);
    QVERIFY(stopped.endsWith("\r\n"));
    // Only whole batches of four are kept. As 120 is itself a multiple of four, the second
    // condition is what tells a stopped download from a finished one.
    QVERIFY2(saved % 4 == 0 && saved < kIntervals, qPrintable(QString::number(saved)));
    // With 24 records saved the message says stopped at interval 25 and holds intervals 1 to 24.
    QCOMPARE(QString::fromUtf8(p.readAllStandardError()),
             QStringLiteral("kv4870: stopped by signal %1 at interval %2; %3 holds intervals 1 to "
                            "%4, continue with --resume\n")
                 .arg(signal)
                 .arg(saved + 1)
                 .arg(out)
                 .arg(saved));
    // What was saved must be the beginning of the reference, byte for byte; the date lines are
    // taken off both sides first.
    QCOMPARE(withoutDateLine(stopped),
             withoutDateLine(fileBytes(ref_)).first(withoutDateLine(stopped).size()));

    if (!cutOff.isEmpty()) {
        QFile f(out);
        QVERIFY(f.open(QIODevice::Append));
        f.write(cutOff);
    }
    const std::size_t wireBefore = readWireEntries(sim_.wireLogPath()).size();
    // The same arguments again, --from 1 included: the program finds out by itself how far the
    // file goes.
    const ConsoleRun resumed = runConsole(args + QStringList{"--resume"});
    QCOMPARE(resumed.exitCode, 0);
    // The first date line stays; the records go on where they stopped.
    const QByteArray whole = fileBytes(out);
    QCOMPARE(whole.first(whole.indexOf("\r\n")), stopped.first(stopped.indexOf("\r\n")));
    // Equality with the reference shows at once that the cut-off text is gone and that no interval
    // is missing or there twice.
    QCOMPARE(withoutDateLine(whole), withoutDateLine(fileBytes(ref_)));
    // The first batch begins right after the last saved record, so 24 saved gives 25. value(0)
    // yields 0 for an empty list, which fails the comparison instead of reading out of range.
    QCOMPARE(pointerWrites(sim_.wireLogPath(), wireBefore).value(0), saved + 1);
}

QTEST_GUILESS_MAIN(TstConsoleLp)
#include "tst_console_lp.moc"

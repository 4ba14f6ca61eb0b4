// kv4870 set end to end against the simulated meter: the writes on the wire,
// their read-back, the line following the meter, and what needs --yes.
#include "commissioning/profile_file.h"
#include "commissioning/profile_json.h"
#include "console_run.h"
#include "sim_process.h"
#include "wire_frames.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <bit>

using namespace kvtest;

namespace {

// Reads the meter with a separate run of the program, so a check sees what the meter now holds and
// not what set reported. The argument carries the port and, where needed, the line settings. A
// failed read gives an empty object, which the callers' comparisons then reject.
QJsonObject readJson(const QStringList& line) {
    const ConsoleRun r = runConsole(QStringList{"read", "--format", "json"} + line);
    return QJsonDocument::fromJson(r.out).object();
}

// A key missing at any level ends in -1, so an absent ratio or interval is not taken for a
// plausible 0.
double value(const QJsonObject& o, const char* key) {
    return o.value("values").toObject().value(key).toObject().value("value").toDouble(-1);
}

} // namespace

// Changes settings of a simulated meter through the set command and checks the change from three
// sides: the report on stdout, the write frames in the simulator's wire log, and a fresh read
// afterwards. init gives every test and every table row a new meter, so each starts from the
// default settings and can count writes from zero. Within one test the log keeps growing over
// several commands. The refusals are checked by the same log, which has to stay empty.
class TstConsoleSet : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void writesGoOutAsTheWindowSendsThemAndAreReadBack();
    void clockIsSetAndReadBack();
    void lineSettingsChangeAndThePortFollows();
    void groupChangesThatClearItNeedYes_data();
    void groupChangesThatClearItNeedYes();
    void newDataCounterAndClearsNeedYes();
    void silentMeterGivesNoReplyAndWritesNothing();
    void profileSavedThenCompared();

  private:
    // A pointer, so that init can replace the meter between tests.
    std::unique_ptr<SimProcess> sim_;
    QStringList port() const { return {"--port", sim_->linkPath()}; }
};

void TstConsoleSet::init() {
    // The assignment destroys the previous simulator before the new one is started, so two of them
    // never stand for port 3 at once.
    sim_ = std::make_unique<SimProcess>();
    QVERIFY(sim_->startAsPort3({"--no-pacing"}));
}

void TstConsoleSet::writesGoOutAsTheWindowSendsThemAndAreReadBack() {
    // One command with every kind of setting, to pin the order of the writes. It needs --yes
    // because group 2 goes from 60 to 30 min, which deletes its stored intervals.
    const ConsoleRun r =
        runConsole(QStringList{"set", "--ct", "100", "--pt", "2.5", "--pt2", "380:110", "--wiring",
                               "1P3W", "--display", "5=116", "--display", "6=12", "--scroll", "7",
                               "--group2", "4,30,6,12,14", "--yes"} +
                   port());
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    // In the window's service order; the second display item a pass later.
    QCOMPARE(r.out, QByteArray("CT Ratio Setting: written and read back\n"
                               "PT Ratio 1 Setting: written and read back\n"
                               "Scroll Time Setting: written and read back\n"
                               "Display Item Setting: written and read back\n"
                               "Group2 Setting: written and read back\n"
                               "Wiring Setting: written and read back\n"
                               "Change PT Ratio 2: written and read back\n"
                               "Display Item Setting: written and read back\n"));
    // Address 15, function 16, start, quantity, byte count, data.
    const QList<QByteArray> expected{
        "0F101022000102"
        "0064", // CT ratio 100 at 4130
        "0F101021000102"
        "0019", // PT ratio 2.5 in tenths at 4129
        "0F101050000102"
        "0007", // scroll time 7 s at 4176
        "0F101056000102"
        "0074", // position 5 (4178 + 4) = item 116
        "",     // group 2 at 4163: checked below, its channels 4.. are the meter's
        "0F101004000102"
        "0002", // wiring 1P3W at 4100
        // 380 / 110 in single precision, truncated (0x405D1745), low-order half first
        "0F104492000204"
        "1745405D",
        "0F101057000102"
        "000C", // position 6 = item 12
    };
    const QList<QByteArray> sent = writeRequests(sim_->wireLogPath());
    // Has to come before the loop, which uses one index for both lists.
    QCOMPARE(sent.size(), expected.size());
    // Entry 4 is left out here because its frame is known only in part.
    for (int i = 0; i < expected.size(); ++i)
        if (i != 4) QCOMPARE(sent[i], expected[i]);
    // The frame writes 10 registers (000A), 20 bytes (14), from 4163 (1043). The five known ones
    // are 4 channels, 30 min (001E) and the items 6, 12 and 14 (000C, 000E). The remaining five
    // are left open.
    QVERIFY2(sent[4].startsWith("0F101043000A14"
                                "0004001E0006000C000E"),
             sent[4].constData());

    const QJsonObject after = readJson(port());
    QCOMPARE(value(after, "ct_ratio"), 100.0);
    // Sent as 25 tenths (0019), so the read has to scale it back.
    QCOMPARE(value(after, "pt_ratio1"), 2.5);
    // The float written, exactly: 0x405D1745.
    QCOMPARE(float(value(after, "pt_ratio2")), std::bit_cast<float>(0x405D1745u));
    QCOMPARE(after.value("wiring").toString(), QString("1P3W"));
    QCOMPARE(value(after, "lp2_interval"), 30.0);
}

void TstConsoleSet::clockIsSetAndReadBack() {
    const ConsoleRun r = runConsole(QStringList{"set", "--time", "2026-06-01 08:30:00"} + port());
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QByteArray("Time Setting: written and read back\n"));
    const QList<QByteArray> sent = writeRequests(sim_->wireLogPath());
    // A single frame of seven registers, so the meter never holds half of a new time. In numbers:
    // 001A is 26, then 6, 1, 8, 001E is 30, 0 seconds, and 1 for the Monday that 2026-06-01 is.
    QCOMPARE(sent.size(), 1);
    // Year of the century, month, day, hour, minute, second, day of week (Monday 1).
    QCOMPARE(sent[0], QByteArray("0F101023000"
                                 "70E"
                                 "001A00060001000800"
                                 "1E00000001"));
    const QString clock = readJson(port()).value("meter_time").toString();
    // The prefix stops before the last digit of the seconds, so a clock that has run on by up to 9
    // s still passes.
    QVERIFY2(clock.startsWith("2026-06-01T08:30:0"), qPrintable(clock));
}

void TstConsoleSet::lineSettingsChangeAndThePortFollows() {
    // Each of these settings changes how the meter can be reached, so the program has to switch
    // its own side after each write before it can read back or send the next one.
    const ConsoleRun r = runConsole(
        QStringList{"set", "--new-address", "20", "--new-baud", "9600", "--new-stop-bits", "2"} +
        port());
    QCOMPARE(r.exitCode, 0);
    // The address goes first, in a frame to 15 (0F). The two frames after it begin with 14, which
    // is 20.
    QCOMPARE(r.out, QByteArray("Modbus address Setting: written and read back\n"
                               "Baud Rate Setting: written and read back\n"
                               "Stop bit Setting: written and read back\n"));
    // The later writes already went to the new address.
    QCOMPARE(writeRequests(sim_->wireLogPath()), (QList<QByteArray>{"0F101000000102"
                                                                    "0014",
                                                                    "14101001000102"
                                                                    "0001",
                                                                    "14101002000102"
                                                                    "0002"}));
    // The meter now answers only to these settings, so a read with the defaults would find nobody.
    const QStringList line{"--address", "20", "--baud", "9600", "--stop-bits", "2"};
    QCOMPARE(readJson(port() + line).value("serial").toString(), QString("KV4870SN00012345"));
    // The old names of the line options still reach the meter, with a note.
    const ConsoleRun back = runConsole(
        QStringList{"set", "--line-address", "20", "--line-baud", "9600", "--line-stop-bits", "2",
                    "--new-address", "15", "--new-baud", "19200", "--new-stop-bits", "1"} +
        port());
    QCOMPARE(back.exitCode, 0);
    // One note for each of the three old names. They go to stderr and leave the exit code at 0.
    QCOMPARE(errorLines(back).size(), 3);
    QVERIFY2(back.err.startsWith("kv4870: note: --line-baud is now --baud"), back.err.constData());

    // --address says where the meter is: the CT ratio alone is written there.
    const qsizetype before = writeRequests(sim_->wireLogPath()).size();
    const ConsoleRun ct = runConsole(QStringList{"set", "--address", "15", "--ct", "100"} + port());
    QCOMPARE(ct.exitCode, 0);
    QCOMPARE(ct.out, QByteArray("CT Ratio Setting: written and read back\n"));
    QCOMPARE(writeRequests(sim_->wireLogPath()).mid(before), (QList<QByteArray>{"0F101022000102"
                                                                                "0064"}));
    const ConsoleRun elsewhere =
        runConsole(QStringList{"set", "--address", "16", "--ct", "100"} + port());
    QCOMPARE(elsewhere.exitCode, 4); // nobody at 16; the meter at 15 is not re-addressed
    // The one write more is the CT ratio sent to 15. The command for 16 failed before it wrote
    // anything.
    QCOMPARE(writeRequests(sim_->wireLogPath()).size(), before + 1);
    // Read with the default line settings: the meter is back where it began and the failed command
    // did not move it.
    QCOMPARE(readJson(port()).value("complete").toBool(), true);
}

// The meter deletes a group's stored intervals when its data counter or its
// interval changes (group 1: 8 channels at 15 min): refused without --yes,
// nothing written.
void TstConsoleSet::groupChangesThatClearItNeedYes_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("error");
    // How many write frames have to be in the log afterwards; 0 for a refusal.
    QTest::addColumn<int>("writes");
    const QByteArray tail =
        ". Warning : You will delete Load Profile Data. Add --yes to confirm.\n";
    QTest::newRow("interval only")
        << QStringList{"--group1", "8,30"} << 2
        << "kv4870: --group1: the interval changes from 15 to 30 min" + tail << 0;
    QTest::newRow("counter and interval")
        << QStringList{"--group1", "6,60"} << 2
        << "kv4870: --group1: the data counter changes from 8 to 6 and the interval changes "
           "from 15 to 60 min" +
               tail
        << 0;
    // The CT ratio alone would need no confirmation, but the refusal covers the whole command: it
    // is not written either.
    QTest::newRow("group 2's interval") << QStringList{"--ct", "5", "--group2", "4,15"} << 2
                                        << "kv4870: --group2: the interval changes from 60 to 15 "
                                           "min" +
                                               tail
                                        << 0;
    // 8 and 15 are what the meter already has, so only the channels 2 and 1 are new. Nothing is
    // deleted and no --yes is needed.
    QTest::newRow("channels only: no clear")
        << QStringList{"--group1", "8,15,2,1"} << 0 << QByteArray() << 1;
    // The first row again, now confirmed: the same change goes out in one write.
    QTest::newRow("interval with --yes")
        << QStringList{"--group1", "8,30", "--yes"} << 0 << QByteArray() << 1;
}

void TstConsoleSet::groupChangesThatClearItNeedYes() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, error);
    QFETCH(int, writes);
    const ConsoleRun r = runConsole(QStringList{"set"} + args + port());
    QVERIFY2(r.exitCode == exitCode, r.err.constData());
    // Compares all of stderr, so an accepted change has to be silent as well.
    QCOMPARE(r.err, error);
    QCOMPARE(writeRequests(sim_->wireLogPath()).size(), writes);
}

void TstConsoleSet::newDataCounterAndClearsNeedYes() {
    // The interval stays at 15, so the message may name only the counter.
    const ConsoleRun refused = runConsole(QStringList{"set", "--group1", "6,15"} + port());
    QVERIFY2(refused.exitCode == 2, refused.err.constData());
    QCOMPARE(refused.err, QByteArray("kv4870: --group1: the data counter changes from 8 to 6. "
                                     "Warning : You will delete Load Profile Data. Add --yes to "
                                     "confirm.\n"));
    QVERIFY(writeRequests(sim_->wireLogPath()).isEmpty());

    const double before = value(readJson(port()), "kwh_plus");
    // Makes sure there is energy to clear; otherwise the check at the end would pass without a
    // clear.
    QVERIFY(before > 100);
    // One --yes covers both the group change and the clear.
    const ConsoleRun done =
        runConsole(QStringList{"set", "--group1", "6,15", "--clear", "kwh", "--yes"} + port());
    QCOMPARE(done.exitCode, 0);
    // A clear is reported as accepted and not as read back, unlike a setting.
    QCOMPARE(done.out, QByteArray("Group1 Setting: written and read back\n"
                                  "Clr kWh: accepted\n"));
    // The clear is the last write, after the group setting: one register at 4114 (1012) with the
    // value 0055.
    QCOMPARE(writeRequests(sim_->wireLogPath()).last(), QByteArray("0F101012000102"
                                                                   "0055"));
    const QJsonObject after = readJson(port());
    QCOMPARE(value(after, "lp1_data_counter"), 6.0);
    // Below 1 and not exactly 0, which leaves room for energy counted between the clear and this
    // read.
    QVERIFY(value(after, "kwh_plus") < 1);
}

void TstConsoleSet::silentMeterGivesNoReplyAndWritesNothing() {
    SimProcess silent;
    // Started without startAsPort3, so it names its own log file for the check at the end.
    QVERIFY(silent.start(
        {"--no-pacing", "--fault", "silence", "--wire-log", silent.folder() + "/wire.log"}));
    const ConsoleRun r = runConsole({"set", "--ct", "5", "--port", silent.linkPath()});
    QCOMPARE(r.exitCode, 4);
    QCOMPARE(errorLines(r).size(), 1);
    // set reads the meter before it writes, and the message says that this first step failed.
    QVERIFY2(r.err.startsWith("kv4870: read before setting: no reply from the meter at address 15"),
             r.err.constData());
    // No write is tried blindly when the current settings could not be read.
    QVERIFY(writeRequests(silent.folder() + "/wire.log").isEmpty());
}

// The window's profile file from the console, then the meter compared with it
// before and after a setting changed.
void TstConsoleSet::profileSavedThenCompared() {
    const QString file = sim_->folder() + "/meter.json";
    const ConsoleRun saved = runConsole(QStringList{"profile", "save", "--out", file} + port());
    QCOMPARE(saved.exitCode, 0);
    // stdout holds the path and nothing else, so a script can use it directly.
    QCOMPARE(saved.out, (file + '\n').toUtf8());
    QVERIFY2(saved.err.isEmpty(), saved.err.constData());
    const kv::ProfileReadResult read = kv::readProfileFile(file);
    // Has to come first: the lines below look into the profile, which is there only if the file
    // could be read.
    QVERIFY2(read.profile, qPrintable(read.error.text()));
    QCOMPARE(read.profile->meterSerial, QString("KV4870SN00012345"));
    QCOMPARE(read.profile->settings.ctRatio, std::uint16_t(1));

    const ConsoleRun again = runConsole(QStringList{"profile", "save", "--out", file} + port());
    // An existing file has its own exit code, 6, and is kept unless --force is given.
    QCOMPARE(again.exitCode, 6);
    QCOMPARE(again.err, ("kv4870: " + file + " exists; add --force to replace it\n").toUtf8());

    const ConsoleRun same = runConsole(QStringList{"profile", "diff", file} + port());
    // As with the usual diff tools, 0 and no output mean no difference, and 1 below means that
    // there are some.
    QCOMPARE(same.exitCode, 0);
    QVERIFY(same.out.isEmpty());
    // These two settings are the two writes that the count at the end allows, so save and diff may
    // add none.
    QCOMPARE(runConsole(QStringList{"set", "--ct", "100", "--scroll", "9"} + port()).exitCode, 0);
    const ConsoleRun differs = runConsole(QStringList{"profile", "diff", file} + port());
    QCOMPARE(differs.exitCode, 1);
    QCOMPARE(differs.out,
             QByteArray("CT Ratio: meter 100, file 1\nScroll time (s): meter 9, file 5\n"));
    // Nothing was written by either command.
    QCOMPARE(writeRequests(sim_->wireLogPath()).size(), 2);
}

QTEST_GUILESS_MAIN(TstConsoleSet)
#include "tst_console_set.moc"

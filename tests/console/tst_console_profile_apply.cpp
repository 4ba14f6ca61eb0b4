// kv4870 profile apply end to end against simulated meters: a profile taken
// from one meter makes another hold the same settings, groups that may lose
// their intervals need --yes, and a bad file is refused before any traffic.
#include "console_run.h"
#include "sim_process.h"
#include "wire_frames.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace kvtest;

namespace {

// A file that cannot be opened, is not JSON or holds no object gives an empty object; ownProfile
// passes it on and its callers check for it.
QJsonObject readObject(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// True only when the file opened and took all the bytes; an older file of that name is replaced.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Sets settings[.group].key (or its element `index`) to `value`; an empty key
// leaves the profile as it is.
void edit(QJsonObject& profile, const QString& group, const QString& key, int index,
          const QJsonValue& value) {
    // Rows that want the profile unchanged pass an empty key, and their value is then ignored.
    if (key.isEmpty()) return;
    // value() and toObject() return copies, so a change reaches the profile only by being inserted
    // again at each level on the way back: list, group, settings, profile.
    QJsonObject settings = profile.value("settings").toObject();
    QJsonObject holder = group.isEmpty() ? settings : settings.value(group).toObject();
    if (index < 0) {
        // A negative index means the key itself. insert also adds a key that was not there, which
        // the row "misspelt setting" uses.
        holder.insert(key, value);
    } else {
        // The index must lie within the existing list: replace does not extend it.
        QJsonArray list = holder.value(key).toArray();
        list.replace(index, value);
        holder.insert(key, list);
    }
    // Without a group the holder is the changed copy of the settings themselves, so it takes their
    // place instead of going in under a name.
    if (group.isEmpty())
        settings = holder;
    else
        settings.insert(group, holder);
    profile.insert("settings", settings);
}

// Another value from the window's list of intervals.
int otherInterval(int minutes) {
    // The result always differs from the argument: 15 becomes 30 and any other interval, such as
    // 60, becomes 15.
    return minutes == 15 ? 30 : 15;
}

} // namespace

// Applies profile files to a simulated meter and judges the result by exit code, output and the
// write requests on the wire. init() gives each test, and each data row, a new simulator, so the
// number of writes in its log belongs to that row alone. Most tests save the meter's own profile
// with ownProfile(), change one setting with edit(), store the result and apply it; the first test
// takes its profile from a second simulator instead.
class TstConsoleProfileApply : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void profileOfOneMeterMakesAnotherHoldTheSame();
    void groupsThatMayLoseIntervalsNeedYes_data();
    void groupsThatMayLoseIntervalsNeedYes();
    void badFileIsRefusedNamingTheField_data();
    void badFileIsRefusedNamingTheField();

  private:
    // The meter that profiles are applied to. It is held by pointer so that init() can replace it
    // before each row.
    std::unique_ptr<SimProcess> sim_;
    QStringList port() const { return {"--port", sim_->linkPath()}; }
    // The meter's own profile, saved into its folder.
    QJsonObject ownProfile() const;
};

void TstConsoleProfileApply::init() {
    // The assignment destroys the simulator of the row before, and only then is the new one
    // started as port 3.
    sim_ = std::make_unique<SimProcess>();
    QVERIFY(sim_->startAsPort3({"--no-pacing"}));
}

// Goes through the program's own save command, so the file has the form that apply expects. Saving
// talks to the meter: tests that count all traffic must take their starting count after this call.
// An empty object means that the save failed.
QJsonObject TstConsoleProfileApply::ownProfile() const {
    const QString file = sim_->folder() + "/own.json";
    const ConsoleRun saved =
        runConsole(QStringList{"profile", "save", "--force", "--out", file} + port());
    if (saved.exitCode != 0) return {};
    return readObject(file);
}

// Sets up a second simulator, saves its profile, and applies that to sim_, first without and then
// with --yes. profile diff before and after shows that the two meters differed and then agree.
void TstConsoleProfileApply::profileOfOneMeterMakesAnotherHoldTheSame() {
    SimProcess source;
    QVERIFY(source.start({"--no-pacing"}));
    const QStringList sourcePort{"--port", source.linkPath()};
    // Changes settings of every kind that the output below lists, among them three display
    // positions far apart and both groups, so that apply has ten writes to make.
    const ConsoleRun set = runConsole(
        QStringList{"set",      "--ct",      "250",        "--pt",      "3.5",    "--pt2",
                    "400:110",  "--wiring",  "1P3W",       "--scroll",  "11",     "--display",
                    "1=116",    "--display", "7=12",       "--display", "50=140", "--group1",
                    "4,15,2,3", "--group2",  "3,60,5,6,7", "--yes"} +
        sourcePort);
    QCOMPARE(set.exitCode, 0);
    const QString file = sim_->folder() + "/source.json";
    QCOMPARE(runConsole(QStringList{"profile", "save", "--out", file} + sourcePort).exitCode, 0);
    // Exit code 1 stands for differences. Without this check the clean diff at the end could come
    // from two meters that were equal from the start.
    QCOMPARE(runConsole(QStringList{"profile", "diff", file} + port()).exitCode, 1);

    // Both groups change interval: nothing goes out without --yes.
    const ConsoleRun refused = runConsole(QStringList{"profile", "apply", file} + port());
    QCOMPARE(refused.exitCode, 2);
    QVERIFY2(refused.err.contains("nothing written: the stored intervals of Group1 and Group2 may "
                                  "be deleted; add --yes to confirm\n"),
             refused.err.constData());
    QVERIFY(refused.out.isEmpty());
    QCOMPARE(writeRequests(sim_->wireLogPath()).size(), 0);

    const ConsoleRun applied = runConsole(QStringList{"profile", "apply", file, "--yes"} + port());
    QCOMPARE(applied.exitCode, 0);
    QVERIFY2(applied.err.isEmpty(), applied.err.constData());
    // The window's service order; each display position after the first a pass later.
    QCOMPARE(applied.out, QByteArray("CT Ratio Setting: written and read back\n"
                                     "PT Ratio 1 Setting: written and read back\n"
                                     "Scroll Time Setting: written and read back\n"
                                     "Display Item Setting: written and read back\n"
                                     "Group1 Setting: written and read back\n"
                                     "Group2 Setting: written and read back\n"
                                     "Wiring Setting: written and read back\n"
                                     "Change PT Ratio 2: written and read back\n"
                                     "Display Item Setting: written and read back\n"
                                     "Display Item Setting: written and read back\n"));
    // The log still holds no write from the refused run, so these ten requests match the ten lines
    // above one to one.
    const QList<QByteArray> sent = writeRequests(sim_->wireLogPath());
    QCOMPARE(sent.size(), 10);
    // Positions 1, 7 and 50 (4178 + 0, 6, 49), one a pass, in that order.
    QCOMPARE(sent[3], QByteArray("0F101052000102"
                                 "0074"));
    // Register 1058 is 4184, position 7, with 000C for item 12; the next one, 1083, is 4227,
    // position 50, with 008C for item 140.
    QCOMPARE(sent[8], QByteArray("0F101058000102"
                                 "000C"));
    QCOMPARE(sent[9], QByteArray("0F101083000102"
                                 "008C"));

    const ConsoleRun after = runConsole(QStringList{"profile", "diff", file} + port());
    QVERIFY2(after.out.isEmpty(), after.out.constData());
    QCOMPARE(after.exitCode, 0);
}

void TstConsoleProfileApply::groupsThatMayLoseIntervalsNeedYes_data() {
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("key");
    // -1 when the key holds a single value, otherwise the element of its list.
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err"); // a part of stderr; empty: stderr empty
    QTest::addColumn<int>("written");    // write requests on the wire

    const QString g1 = QStringLiteral("loadProfileGroup1");
    const QString g2 = QStringLiteral("loadProfileGroup2");
    const QByteArray nothing = "nothing to write: the meter holds the profile's settings\n";
    // The empty key leaves the profile unedited; applying it must find nothing to do and send no
    // write.
    QTest::newRow("the meter's own profile")
        << QString() << QString() << -1 << false << 0 << nothing << QByteArray() << 0;
    QTest::newRow("group 2 interval")
        << g2 << "interval" << -1 << false << 2 << QByteArray()
        << QByteArray("the stored intervals of Group2 may be deleted") << 0;
    QTest::newRow("group 1 data counter")
        << g1 << "dataCounter" << -1 << false << 2 << QByteArray()
        << QByteArray("the stored intervals of Group1 may be deleted") << 0;
    // A change of channel alone does not ask for --yes, unlike the interval and the data counter
    // of the same groups.
    QTest::newRow("group 1 channel only: no question")
        << g1 << "channels" << 0 << false << 0
        << QByteArray("Group1 Setting: written and read back\n") << QByteArray() << 1;
    QTest::newRow("group 2 interval with --yes")
        << g2 << "interval" << -1 << true << 0
        << QByteArray("Group2 Setting: written and read back\n") << QByteArray() << 1;
    // A profile names the meter it came from: its address is not forced on another.
    QTest::newRow("address: left, and said so")
        << QString() << "address" << -1 << false << 0 << nothing
        << QByteArray("not written (meter 15, file 20)") << 0;
}

void TstConsoleProfileApply::groupsThatMayLoseIntervalsNeedYes() {
    QFETCH(QString, group);
    QFETCH(QString, key);
    QFETCH(int, index);
    QFETCH(bool, yes);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QFETCH(int, written);

    QJsonObject profile = ownProfile();
    QVERIFY(!profile.isEmpty());
    const QJsonObject settings = profile.value("settings").toObject();
    const QJsonObject lp = settings.value(group).toObject();
    // The new value is derived from the one the meter holds now, so that the edit is a real
    // difference whatever the simulator starts with; an unchanged value would make apply answer
    // that there is nothing to write. For an empty key it stays null, and edit() does not use it.
    QJsonValue value;
    if (key == "interval")
        value = otherInterval(lp.value(key).toInt());
    else if (key == "dataCounter")
        value = lp.value(key).toInt() == 1 ? 2 : 1;
    else if (key == "channels")
        value = lp.value(key).toArray().at(index).toInt() == 1 ? 2 : 1;
    else if (key == "address")
        value = 20;
    edit(profile, group, key, index, value);
    const QString file = sim_->folder() + "/edited.json";
    QVERIFY(writeBytes(file, QJsonDocument(profile).toJson()));

    QStringList args{"profile", "apply", file};
    if (yes) args << "--yes";
    const ConsoleRun r = runConsole(args + port());
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out, out);
    if (err.isEmpty())
        QVERIFY2(r.err.isEmpty(), r.err.constData());
    else
        QVERIFY2(r.err.contains(err), r.err.constData());
    // The whole log is counted, including the time of ownProfile(), whose save only reads.
    QCOMPARE(writeRequests(sim_->wireLogPath()).size(), written);
}

void TstConsoleProfileApply::badFileIsRefusedNamingTheField_data() {
    // Rows with contents use them as the whole file and ignore the group, key, index and value.
    QTest::addColumn<QByteArray>("contents"); // empty: an edit of the meter's own profile
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("field");

    // Text that does not parse has no setting to name, so the message says "file" in the field's
    // place.
    QTest::newRow("not JSON") << QByteArray("{\"format\": ") << QString() << QString() << -1 << 0
                              << QByteArray("file");
    QTest::newRow("CT ratio 0") << QByteArray() << QString() << "ctRatio" << -1 << 0
                                << QByteArray("settings.ctRatio");
    // The index is part of the reported name: element 3, counted from 0, appears as channels[3].
    QTest::newRow("channel code 15")
        << QByteArray() << "loadProfileGroup1"
        << "channels" << 3 << 15 << QByteArray("settings.loadProfileGroup1.channels[3]");
    QTest::newRow("interval of 7 min")
        << QByteArray() << "loadProfileGroup2"
        << "interval" << -1 << 7 << QByteArray("settings.loadProfileGroup2.interval");
    // The edit adds ctRatioo and leaves ctRatio in place, so the refusal is about the unknown name
    // and not about a missing setting.
    QTest::newRow("misspelt setting")
        << QByteArray() << QString() << "ctRatioo" << -1 << 100 << QByteArray("settings.ctRatioo");
}

void TstConsoleProfileApply::badFileIsRefusedNamingTheField() {
    QFETCH(QByteArray, contents);
    QFETCH(QString, group);
    QFETCH(QString, key);
    QFETCH(int, index);
    QFETCH(int, value);
    QFETCH(QByteArray, field);

    // Starting from a valid profile and spoiling one value makes sure that the named field is the
    // only thing wrong with it.
    if (contents.isEmpty()) {
        QJsonObject profile = ownProfile();
        QVERIFY(!profile.isEmpty());
        edit(profile, group, key, index, value);
        contents = QJsonDocument(profile).toJson();
    }
    const QString file = sim_->folder() + "/bad.json";
    QVERIFY(writeBytes(file, contents));
    // Taken after ownProfile(), whose reads are already in the log.
    const qsizetype trafficBefore = readWireEntries(sim_->wireLogPath()).size();

    // --yes is given so that a missing confirmation, which ends with exit code 2, cannot be what
    // stops the run.
    const ConsoleRun r = runConsole(QStringList{"profile", "apply", file, "--yes"} + port());
    QCOMPARE(r.exitCode, 6);
    QVERIFY(r.out.isEmpty());
    // Fixes the path and the field at the start of the message and leaves the wording of the
    // reason open.
    QVERIFY2(r.err.startsWith(("kv4870: " + file + ": ").toUtf8() + field + ": "),
             r.err.constData());
    // Refused before the port is opened: nothing on the wire.
    QCOMPARE(qsizetype(readWireEntries(sim_->wireLogPath()).size()), trafficBefore);
}

QTEST_GUILESS_MAIN(TstConsoleProfileApply)
#include "tst_console_profile_apply.moc"

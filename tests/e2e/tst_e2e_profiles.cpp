// Settings profiles over the simulated meter: saved from one meter, applied
// to a second one with other settings through the window's own commands.
#include "form_controls.h"
#include "patience.h"
#include "profile_rig.h"
#include "settings/setting_values.h"
#include "ui/commissioning/profile_applier.h"
#include "ui/commissioning/profile_table_model.h"

#include <QStandardPaths>
#include <QTemporaryDir>

using kv::ProfileTableModel;
using kv::SettingId;
using namespace kvtest;

class TestE2eProfiles : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void savedProfileMakesTheSecondMeterEqualTheFirst();
    void refusedAndUnconfirmedRowsSaySo();

  private:
    QTemporaryDir dir_;
    QString path_; // the first meter's profile
    std::vector<std::vector<int>> firstRegisters_;
};

void TestE2eProfiles::initTestCase() {
    QStandardPaths::setTestModeEnabled(true); // the last-file setting stays out of the user's
    if (kvtest::SimProcess::binary().isEmpty()) return;
    // The first meter: its profile, and its registers as its last pass read them.
    WindowRig a;
    QVERIFY(a.start(kFirstMeter));
    QVERIFY(a.onLineWithSettings());
    path_ = dir_.filePath(QStringLiteral("first.json"));
    QVERIFY(kv::saveMeterProfile(a.session(), a.window.get(), path_));
    control<QPushButton>(a.form(), "On_Line")
        ->click(); // off line: the wire log ends with whole passes
    const auto w = a.wire();
    firstRegisters_ = {settingRegisters(lastReplyData(w, 3, 4096, 100), 4096),
                       settingRegisters(lastReplyData(w, 3, 4196, 50), 4196),
                       settingRegisters(lastReplyData(w, 3, 17554, 2), 17554)};
    QCOMPARE(firstRegisters_[0].size(), std::size_t(100));
    QCOMPARE(firstRegisters_[1].size(), std::size_t(50));
    QCOMPARE(firstRegisters_[2].size(), std::size_t(2));
}

void TestE2eProfiles::init() {
    if (kvtest::SimProcess::binary().isEmpty() || !QFileInfo::exists(kvtest::SimProcess::binary()))
        QSKIP("the simulated meter has not been built");
}

void TestE2eProfiles::savedProfileMakesTheSecondMeterEqualTheFirst() {
    const QString& path = path_;
    const kv::ProfileReadResult saved = kv::readProfileFile(path);
    QVERIFY2(saved.profile, qPrintable(saved.error.text()));
    QCOMPARE(saved.profile->settings.ctRatio, std::uint16_t(200));
    QCOMPARE(saved.profile->settings.lpGroups[1].interval, std::uint16_t(30));
    QCOMPARE(saved.profile->meterSerial, QStringLiteral("KV4870SN00012345"));
    QCOMPARE(saved.profile->toolVersion, QStringLiteral(KV_VERSION));
    const std::vector<std::vector<int>>& expected = firstRegisters_;

    WindowRig b;
    QVERIFY(b.start({"--address", "20", "--baud", "9600", "--stop-bits", "2", "--ct-ratio", "5",
                     "--pt-ratio", "10", "--scroll-time", "3", "--display-items",
                     "3,4,101,102,104,105,106,107,109,110,111,116,120,124,128,136", "--lp1-setup",
                     "8,15,1,2,3,4,5,6,7,8,9,10,11,12"}));
    b.lineTo(20, 0, 1);
    QVERIFY(b.onLineWithSettings());
    b.messages.answer = true; // the apply question and the one load-profile delete question
    kv::ProfileApplyWindow& w = b.applyWindow();
    QVERIFY(w.openFile(path));
    std::vector<kv::SettingRef> ticked = w.model().checkedRefs();
    // Only the differing rows start ticked.
    QCOMPARE(int(ticked.size()), 3 + 5 + 2 + 3); // line, CT PT PT2 scroll wiring, 2 displays, 3 LP
    const std::size_t firstWrite = writesOnWire(b.wire()).size();
    QCOMPARE(firstWrite, std::size_t(0));
    w.applyButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.applier() && w.applier()->finished(), kvtest::kPatienceMs);
    for (const kv::SettingDiff& row : w.model().rows())
        if (std::find(ticked.begin(), ticked.end(), row.ref) != ticked.end())
            QVERIFY2(w.model().outcome(row.ref) == ProfileTableModel::Outcome::Applied,
                     qPrintable(row.label + ": " + w.model().resultText(row.ref)));
    // One warning before any write named both groups and what changes; the
    // group presses did not ask again.
    QStringList warnings;
    for (const QString& t : b.messages.texts())
        if (t.startsWith(kv::kDeleteLoadProfileQuestion.trimmed())) warnings << t;
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings[0].contains("Group1: data counter 8 -> 6, interval 15 -> 5 min\n"
                                  "Group2: interval 60 -> 30 min"),
             qPrintable(warnings[0]));
    QCOMPARE(b.form().meterAddress(), std::uint16_t(15));

    // The order on the wire: the pass's own dispatch order, one display
    // position per pass, and the line settings last, after a read-back.
    const std::vector<WireEntry> wire = b.wire();
    const std::vector<Write> writes = writesOnWire(wire);
    QStringList order;
    for (const Write& x : writes)
        order << QStringLiteral("%1@%2").arg(x.start).arg(x.slave);
    QCOMPARE(order,
             (QStringList{"4130@20", "4129@20", "4176@20", "4182@20", "4148@20", "4163@20",
                          "4100@20", "17554@20", "4193@20", "4096@20", "4097@15", "4098@15"}));
    // Between the last other write and the address write, a whole pass read the meter back.
    qsizetype lastOther = -1, addressWrite = -1, readBack = -1;
    for (std::size_t i = 0; i < wire.size(); ++i) {
        const auto& e = wire[i];
        if (!e.fromTool()) continue;
        if (e.bytes.size() > 6 && std::uint8_t(e.bytes[1]) == 16) {
            const int start = std::uint8_t(e.bytes[2]) << 8 | std::uint8_t(e.bytes[3]);
            if (start == 4193) lastOther = qsizetype(i);
            if (start == 4096) addressWrite = qsizetype(i);
        }
        const kvtest::ReadRequest r = kvtest::readRequestOf(e.bytes);
        if (lastOther >= 0 && addressWrite < 0 && r.functionCode == 3 && r.start == 17554)
            readBack = qsizetype(i);
    }
    QVERIFY(lastOther >= 0 && readBack > lastOther && addressWrite > readBack);

    // The second meter's setting registers now equal the first's.
    QTRY_VERIFY_WITH_TIMEOUT(lastReplyData(b.wire(), 3, 4096, 100).size() == 200,
                             kvtest::kPatienceMs);
    const auto now = b.wire();
    QCOMPARE(settingRegisters(lastReplyData(now, 3, 4096, 100), 4096), expected[0]);
    QCOMPARE(settingRegisters(lastReplyData(now, 3, 4196, 50), 4196), expected[1]);
    QCOMPARE(settingRegisters(lastReplyData(now, 3, 17554, 2), 17554), expected[2]);
    QCOMPARE(*b.session().meterSettings(), saved.profile->settings);
}

void TestE2eProfiles::refusedAndUnconfirmedRowsSaySo() {
    const QString& path = path_;
    WindowRig b;
    // The scroll time is locked in this meter; group 1 would lose its data.
    QVERIFY(b.start({"--ct-ratio", "5", "--scroll-time", "3", "--ignore-writes", "4176",
                     "--lp1-setup", "8,15,1,2,3,4,5,6,7,8,9,10,11,12"}));
    // Opened before the meter is read: nothing to tick, nothing to apply yet.
    kv::ProfileApplyWindow& w = b.applyWindow();
    QVERIFY(w.openFile(path));
    QVERIFY(w.model().checkedRefs().empty());
    QVERIFY(!w.applyButton()->isEnabled());
    QVERIFY(b.onLineWithSettings());
    QTRY_VERIFY_WITH_TIMEOUT(w.applyButton()->isEnabled(), kvtest::kPatienceMs);
    // CT, PT 1 and 2, wiring, scroll time, group 1 counter and interval, group 2 interval.
    QCOMPARE(int(w.model().checkedRefs().size()), 8);
    // "No" to the one question about the groups that may lose their intervals.
    b.messages.onShow = [&b] {
        b.messages.answer =
            !b.messages.shown.back().text.startsWith(kv::kDeleteLoadProfileQuestion.trimmed());
    };
    w.applyButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.applier() && w.applier()->finished(), kvtest::kPatienceMs);

    const auto outcome = [&](SettingId id, int index = 0) {
        return w.model().outcome({id, index});
    };
    QCOMPARE(outcome(SettingId::CtRatio), ProfileTableModel::Outcome::Applied);
    // Group 2's new interval alone would clear its 96 intervals: refused too.
    QCOMPARE(outcome(SettingId::LpInterval, 1), ProfileTableModel::Outcome::Refused);
    QVERIFY2(w.model().resultText({SettingId::LpInterval, 1}).contains("answered NO"),
             qPrintable(w.model().resultText({SettingId::LpInterval, 1})));
    QCOMPARE(outcome(SettingId::LpDataCounter, 0), ProfileTableModel::Outcome::Refused);
    QCOMPARE(outcome(SettingId::LpInterval, 0), ProfileTableModel::Outcome::Refused);
    QVERIFY2(w.model().resultText({SettingId::LpDataCounter, 0}).contains("answered NO"),
             qPrintable(w.model().resultText({SettingId::LpDataCounter, 0})));
    QCOMPARE(outcome(SettingId::ScrollTime), ProfileTableModel::Outcome::NotConfirmed);
    QCOMPARE(w.model().resultText({SettingId::ScrollTime, 0}),
             QStringLiteral("not confirmed: the meter reads back 3"));
    QVERIFY(w.progressText().startsWith(QStringLiteral("Done:")));
    // Nothing went to either group's block; the other settings did go.
    bool ctWritten = false;
    for (const Write& x : writesOnWire(b.wire())) {
        QVERIFY(x.start != 4148 && x.start != 4163);
        ctWritten = ctWritten || x.start == 4130;
    }
    QVERIFY(ctWritten);
    // The meter still holds group 2's stored intervals.
    QCOMPARE(b.session().meterSettings()->lpGroups[1].interval, std::uint16_t(60));
}

QTEST_MAIN(TestE2eProfiles)
#include "tst_e2e_profiles.moc"

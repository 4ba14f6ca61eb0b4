// The profile windows without a meter: the menu entries, bad files refused
// with the field named and nothing raised, and two profiles compared.
#include "commissioning/profile_file.h"
#include "fake_serial_port.h"
#include "recording_presenter.h"
#include "ui/commissioning/profile_apply_window.h"
#include "ui/commissioning/profile_compare_window.h"
#include "ui/commissioning/profile_menu.h"
#include "ui/commissioning/profile_session.h"
#include "ui/commissioning/profile_table_model.h"
#include "ui/main_window.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Exercises the settings-profile windows through a main window whose port, clock, pump and
// messages are test doubles. The sample profile is turned into JSON, sometimes altered first,
// written to a temporary directory and opened in a window. The outcome is then read from the
// recorded messages, the table models, the pending flags and the bytes sent. Each test builds its
// own Rig, so messages and session state do not carry over; only the directory is shared.
kv::SettingsProfile profile() {
    kv::SettingsProfile p;
    p.meterSerial = QStringLiteral("KV4870SN00012345");
    p.savedAt = QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
    p.toolVersion = QStringLiteral("1.0.0");
    kv::ProfileSettings& s = p.settings;
    // Filled by position, so the values follow the member order of ProfileSettings. The 100 is the
    // CT ratio: the refusal rows search the JSON for it and the comparison expects 100/200, so all
    // three must change together.
    s = {15, 2, 1, 5, 100, 10, 1.0f, 5, {3, 4, 101}, {}};
    s.lpGroups[0] = {8, 15, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
    s.lpGroups[1] = {4, 60, {7, 9, 11, 12, 1, 2, 3, 4}};
    return p;
}

// Member order matters: pump and port hold on to the clock, and the window takes all four, so it
// is built last and destroyed first.
struct Rig {
    kvtest::VirtualClock clock;
    kvtest::VirtualPump pump{clock};
    kvtest::FakeSerialPort port{clock};
    kvtest::RecordingPresenter messages;
    kv::MainWindow window{{port, clock, pump, messages}};
    // Looks the session up among the window's children; the result is dereferenced unchecked, so
    // the main window must have created one.
    kv::ProfileSession& session() { return *window.findChild<kv::ProfileSession*>(); }
};

// Each table entry carries a pointer to a member of PendingFlags, so the check covers exactly the
// flags that kFlagServiceOrder lists.
bool noFlagRaised(const kv::PendingFlags& flags) {
    for (const kv::FlagEntry& e : kv::kFlagServiceOrder)
        if (flags.*e.flag) return false;
    return true;
}

} // namespace

class TestProfileWindows : public QObject {
    Q_OBJECT
  private slots:
    // Runs once before the first test and points Qt's standard locations at test folders, away
    // from the user's own settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void toolsMenuHasTheThreeEntries();
    void badProfileIsRefusedNamingTheField_data();
    void badProfileIsRefusedNamingTheField();
    void savingBeforeAnyPassSaysWhy();
    void twoProfilesSideBySide();
    void everyButtonHasItsOwnKey();

  private:
    // Removed with its contents when the test object is destroyed.
    QTemporaryDir dir_;
};

void TestProfileWindows::toolsMenuHasTheThreeEntries() {
    Rig rig;
    QStringList texts;
    for (QAction* a : rig.window.menu(kv::MainWindow::Menu::Tools)->actions()) {
        // The ampersand only marks the Alt letter; without it the texts compare the same whichever
        // letter is chosen.
        texts << a->text().remove(u'&');
        // Applies to every action in the menu, and a separator is an action too, so adding one
        // without a shortcut would fail here.
        QVERIFY2(!a->shortcut().isEmpty(), qPrintable(a->objectName()));
    }
    QVERIFY(texts.contains(QStringLiteral("Save settings from meter…")));
    QVERIFY(texts.contains(QStringLiteral("Apply settings to meter…")));
    QVERIFY(texts.contains(QStringLiteral("Compare…")));
    rig.window.findChild<QAction*>(QStringLiteral("actionApplyProfile"))->trigger();
    rig.window.findChild<QAction*>(QStringLiteral("actionApplyProfile"))->trigger();
    QCOMPARE(rig.window.findChildren<kv::ProfileApplyWindow*>().size(), 1); // raised, not again
}

void TestProfileWindows::badProfileIsRefusedNamingTheField_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("field");
    // The replacement needs the exact key, spacing and value. If the JSON layout changed, nothing
    // would be replaced, the profile would stay valid and the row would fail because the file
    // opens.
    QByteArray ct0 = kv::profileToJson(profile());
    ct0.replace("\"ctRatio\": 100", "\"ctRatio\": 0");
    QTest::newRow("CT 0") << ct0 << "settings.ctRatio";
    QByteArray v2 = kv::profileToJson(profile());
    v2.replace("\"version\": 1", "\"version\": 2");
    QTest::newRow("version 2") << v2 << "version";
    QTest::newRow("not JSON") << QByteArray("CT=100\n") << "file";
    // One byte past the size constant. Like the text that is not JSON, this has no single setting
    // to blame, so the message names "file".
    QTest::newRow("huge") << QByteArray(kv::kProfileMaxBytes + 1, '{') << "file";
}

void TestProfileWindows::badProfileIsRefusedNamingTheField() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, field);
    Rig rig;
    const QString path = dir_.filePath(QStringLiteral("bad.json"));
    QFile f(path);
    // Every row reuses the same path, so Truncate keeps a shorter row from leaving the tail of a
    // longer one.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    // Closing flushes the buffered bytes; the window opens the path on its own and must find them
    // all.
    f.close();
    kv::ProfileApplyWindow window(rig.session());
    QVERIFY(!window.openFile(path));
    QCOMPARE(int(rig.messages.shown.size()), 1);
    const QString text = rig.messages.shown.back().text;
    // The colon and blank after the name tie the match to the field label, as in
    // "settings.ctRatio: ".
    QVERIFY2(text.contains(field + QStringLiteral(": ")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Nothing is written to the meter")));
    // A refusal must leave nothing half loaded: no rows, no way to apply, no flag waiting for
    // service and no byte on the port.
    QCOMPARE(window.model().rowCount(), 0);
    QVERIFY(!window.applyButton()->isEnabled());
    QVERIFY(noFlagRaised(rig.window.form().pendingFlags()));
    QVERIFY(rig.port.sent.empty());
}

// No pass has run in this Rig, so the session has no settings to save. The refusal has to come
// before the file is created, which is why the path must not exist afterwards.
void TestProfileWindows::savingBeforeAnyPassSaysWhy() {
    Rig rig;
    const QString path = dir_.filePath(QStringLiteral("none.json"));
    QVERIFY(!kv::saveMeterProfile(rig.session(), &rig.window, path));
    QVERIFY(rig.messages.texts().join(' ').contains(QStringLiteral("go on line first")));
    QVERIFY(!QFile::exists(path));
}

void TestProfileWindows::twoProfilesSideBySide() {
    Rig rig;
    kv::SettingsProfile other = profile();
    other.settings.ctRatio = 200;
    // Index 7 is the eighth channel, so the list ends in 14 instead of 4.
    other.settings.lpGroups[1].channels[7] = 14;
    const QString left = dir_.filePath(QStringLiteral("left.json"));
    const QString right = dir_.filePath(QStringLiteral("right.json"));
    // The result is false when the write succeeded, so the negation checks for success.
    QVERIFY(!kv::writeProfileFile(left, profile()));
    QVERIFY(!kv::writeProfileFile(right, other));
    kv::ProfileCompareWindow window(rig.session());
    QVERIFY(window.openFile(0, left));
    QVERIFY(window.openFile(1, right));
    // A group's channel list counts as one setting: the CT ratio and the second group's list make
    // 2.
    QCOMPARE(window.summary(), QStringLiteral("2 setting(s) differ."));
    QStringList marked;
    // A reference, so the row count read at the end reflects the switch to the meter.
    const kv::ProfileTableModel& m = window.model();
    for (int row = 0; row < m.rowCount(); ++row)
        if (!m.index(row, kv::ProfileTableModel::Differs).data().toString().isEmpty())
            marked << m.index(row, kv::ProfileTableModel::Setting).data().toString() + '=' +
                          m.index(row, kv::ProfileTableModel::Left).data().toString() + '/' +
                          m.index(row, kv::ProfileTableModel::Right).data().toString();
    QCOMPARE(marked, (QStringList{"CT Ratio=100/200", "Group2 channels=7 9 11 12 1 2 3 4/7 9 11 "
                                                      "12 1 2 3 14"}));
    // Only the two differing rows when asked.
    auto* only = window.findChild<QCheckBox*>(QStringLiteral("profileCompareTableOnlyDifferences"));
    auto* view = window.findChild<QTableView*>(QStringLiteral("profileCompareTable"));
    QVERIFY(only && view);
    // The checkbox filters what the view shows; the view starts with every row of the window's
    // model.
    QCOMPARE(view->model()->rowCount(), m.rowCount());
    only->setChecked(true);
    QCOMPARE(view->model()->rowCount(), 2);
    QCOMPARE(view->model()->index(1, 0).data().toString(), QStringLiteral("Group2 channels"));
    // The meter as a side: nothing read yet, so nothing to compare.
    window.useMeter(0);
    QCOMPARE(m.rowCount(), 0);
}

// Keyboard users reach every button of the two windows with Alt and a letter,
// and no letter is taken twice in one window.
void TestProfileWindows::everyButtonHasItsOwnKey() {
    Rig rig;
    kv::ProfileCompareWindow compare(rig.session());
    kv::ProfileApplyWindow apply(rig.session());
    for (QWidget* window : {static_cast<QWidget*>(&compare), static_cast<QWidget*>(&apply)}) {
        // Created anew for each window, so the two windows may use the same letter.
        QHash<QKeySequence, QString> taken;
        const auto buttons = window->findChildren<QAbstractButton*>();
        // Keeps the loop below from passing merely because no buttons were found.
        QVERIFY(buttons.size() >= 4);
        for (QAbstractButton* b : buttons) {
            if (qobject_cast<QAbstractItemView*>(b->parentWidget())) continue; // a table's corner
            // Text such as "&Save" gives Alt+S; text without a marked letter gives an empty
            // sequence.
            const QKeySequence key = QKeySequence::mnemonic(b->text());
            QVERIFY2(!key.isEmpty(), qPrintable(b->text() + " has no mnemonic"));
            QVERIFY2(!taken.contains(key),
                     qPrintable(b->text() + " takes the key of " + taken.value(key)));
            taken.insert(key, b->text());
        }
    }
}

// Supplies main() with an application object; the moc include below is needed because the Q_OBJECT
// class is defined in a .cpp.
QTEST_MAIN(TestProfileWindows)
#include "tst_profile_windows.moc"

// A line change the simulated meter answers but does not take: the tool
// follows to settings the meter no longer hears, and the row says so.
#include "patience.h"
#include "profile_rig.h"
#include "ui/commissioning/profile_applier.h"
#include "ui/commissioning/profile_table_model.h"

#include <QStandardPaths>
#include <QTemporaryDir>

using namespace kvtest;
using kv::ProfileTableModel;
using kv::SettingId;

class TestE2eProfileLine : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void lineChangeTheMeterIgnoredEndsOffLine();

  private:
    QTemporaryDir dir_;
};

void TestE2eProfileLine::lineChangeTheMeterIgnoredEndsOffLine() {
    if (SimProcess::binary().isEmpty() || !QFileInfo::exists(SimProcess::binary()))
        QSKIP("the simulated meter has not been built");
    const QString path = dir_.filePath(QStringLiteral("first.json"));
    {
        WindowRig a;
        QVERIFY(a.start(kFirstMeter));
        QVERIFY(a.onLineWithSettings());
        QVERIFY(kv::saveMeterProfile(a.session(), a.window.get(), path));
    }
    WindowRig b;
    // The meter answers the baud-rate write but stays at 9600; the tool follows to 19200.
    QVERIFY(b.start({"--baud", "9600", "--ignore-writes", "4097"}));
    b.lineTo(15, 0, 0);
    QVERIFY(b.onLineWithSettings());
    b.messages.answer = true;
    kv::ProfileApplyWindow& w = b.applyWindow();
    QVERIFY(w.openFile(path));
    w.applyButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.applier() && w.applier()->finished(), kvtest::kPatienceMs);
    QCOMPARE(w.model().outcome({SettingId::CtRatio, 0}), ProfileTableModel::Outcome::Applied);
    QCOMPARE(w.model().outcome({SettingId::BaudRate, 0}), ProfileTableModel::Outcome::NotConfirmed);
    QVERIFY2(w.model().resultText({SettingId::BaudRate, 0}).contains("did not answer"),
             qPrintable(w.model().resultText({SettingId::BaudRate, 0})));
    QVERIFY(!b.form().isOnLine());
}

QTEST_MAIN(TestE2eProfileLine)
#include "tst_e2e_profile_line.moc"

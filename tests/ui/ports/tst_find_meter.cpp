// Port > Find meter… on the window's own port against the simulated meter:
// a search that finds it, "Use" and then On Line polling it; refusals while
// on line or with a download armed; Cancel from the window.
#include "form_controls.h"
#include "live_form_rig.h"
#include "main_form_internals.h"
#include "ui/lockable_combo_box.h"
#include "ui/ports/find_meter_dialog.h"
#include "ui/ports/scan_result_model.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>

using kvtest::control;

namespace {

void setRange(kv::FindMeterDialog& d, int first, int last) {
    d.firstAddressBox()->setValue(first);
    d.lastAddressBox()->setValue(last);
}

// Gives the first row found at this speed and stop bits, or -1 when there is none, so callers
// check the row before using it as an index. The address is left out of the match, so the test can
// check it separately.
int rowAt(const kv::ScanResultModel* m, int baud, int stopBits) {
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->hit(r).at.baud == baud && m->hit(r).at.stopBits == stopBits) return r;
    return -1;
}

} // namespace

// Each test starts its own simulated meter and form through a LiveFormRig, then builds the dialog
// on that form. The dialog is declared after the rig, so it is destroyed first, while the form it
// refers to still exists. A search runs to its end inside start() or the Start click, which is why
// the report is checked straight afterwards without waiting.
class TestFindMeter : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void useThenOnLinePollsTheMeter();
    void refusesWhileOnLineOrArmed();
    void cancelFromTheWindow();
};

// Qt Test runs this before each test function, so without the simulator every one of them is
// skipped instead of failing.
void TestFindMeter::init() {
    if (kvtest::SimProcess::binary().isEmpty()) QSKIP("the simulated meter has not been built");
}

void TestFindMeter::useThenOnLinePollsTheMeter() {
    kvtest::LiveFormRig rig;
    // The meter's speed and stop bits differ from the window's 19200,n,8,1, so it can be polled
    // later only if "Use" really changes the settings. The serial number shows that the answers
    // come from this meter.
    QVERIFY(rig.start(
        {"--address", "9", "--baud", "9600", "--stop-bits", "2", "--serial", "FOUND-AT-9"}));
    kv::MainForm& f = *rig.form;
    kv::FindMeterDialog dialog(f);
    dialog.show();
    QCOMPARE(dialog.portList()->currentText(), QStringLiteral("3")); // the window's port
    setRange(dialog, 8, 10);
    dialog.findChild<QPushButton*>("StartButton")->click();

    QVERIFY(dialog.lastReport());
    QCOMPARE(dialog.lastReport()->end, kv::ScanEnd::Finished);
    // One step for each address and line setting: addresses 8, 9 and 10, times two speeds, times
    // two stop-bit choices, makes 12.
    QCOMPARE(dialog.progressBar()->value(), 12);
    const kv::ScanResultModel* results = dialog.results();
    const int row = rowAt(results, 9600, 2);
    QVERIFY(row >= 0);
    QCOMPARE(results->index(row, kv::ScanResultModel::Address).data().toInt(), 9);
    QCOMPARE(results->index(row, kv::ScanResultModel::Serial).data().toString(),
             QStringLiteral("FOUND-AT-9"));
    QVERIFY2(dialog.summary()->text().contains("Port 3 is " + rig.sim.linkPath()),
             qPrintable(dialog.summary()->text()));
    // The window's port is as its lists say again, and free.
    QVERIFY(!rig.port.portOpen());
    QCOMPARE(rig.port.settings(), QStringLiteral("19200,n,8,1"));
    QCOMPARE(rig.port.commPort(), 3);

    // "Use" takes the selected row, so the selection has to come first.
    dialog.resultView()->selectRow(row);
    dialog.findChild<QPushButton*>("UseButton")->click();
    QCOMPARE(control<kv::LockableComboBox>(f, "Combo_BaudRate_Sel")->currentText(),
             QStringLiteral("9600"));
    QCOMPARE(control<QComboBox>(f, "Combo_StopBit")->currentText(), QStringLiteral("2"));
    QCOMPARE(control<kv::LockableComboBox>(f, "Combo_Modbus_add_sel")->currentText(),
             QStringLiteral("9"));
    QCOMPARE(control<kv::LockableComboBox>(f, "Combo_CommPort")->currentText(),
             QStringLiteral("3"));
    // The selection events ran: the port and the address follow the lists.
    QCOMPARE(rig.port.settings(), QStringLiteral("9600,n,8,2"));
    QCOMPARE(f.meterAddress(), std::uint16_t(9));

    control<QPushButton>(f, "On_Line")->click();
    QVERIFY(f.isOnLine());
    // Going on line takes effect at once, but the serial number arrives only with a later poll, so
    // this keeps the event loop running for up to 15 s.
    QTRY_COMPARE_WITH_TIMEOUT(control<QLineEdit>(f, "Text3")->text(), QStringLiteral("FOUND-AT-9"),
                              15000);
    QVERIFY2(rig.messages.shown.empty(), qPrintable(rig.messages.texts().join(' ')));
    // The second click goes off line again, before the dialog and the rig are destroyed.
    control<QPushButton>(f, "On_Line")->click();
}

void TestFindMeter::refusesWhileOnLineOrArmed() {
    kvtest::LiveFormRig rig;
    QVERIFY(rig.start({"--no-pacing"}));
    kv::MainForm& f = *rig.form;
    kv::FindMeterDialog dialog(f);
    setRange(dialog, 15, 15);
    control<QPushButton>(f, "On_Line")->click();
    QVERIFY(f.isOnLine());
    dialog.start();
    // The dialog is new and is used for all three refusals, so a report that stays empty proves
    // that none of the starts ran a search. The message count goes up by exactly one each time.
    QVERIFY(!dialog.lastReport());
    QCOMPARE(rig.messages.shown.size(), std::size_t(1));
    QVERIFY2(rig.messages.shown[0].text.contains("off line only"),
             qPrintable(rig.messages.shown[0].text));
    control<QPushButton>(f, "On_Line")->click();
    // The window must be off line here, or the next refusal could still be the on-line one.
    QVERIFY(!f.isOnLine());

    // The flag is set directly in the form's internals, so no download has to be run to arm it. It
    // is cleared again below so that it cannot cause the third refusal.
    kv::MainFormInternals::download(f).LP_Download_Armed = true;
    dialog.start();
    QVERIFY(!dialog.lastReport());
    QCOMPARE(rig.messages.shown.size(), std::size_t(2));
    QVERIFY2(rig.messages.shown[1].text.contains("download is armed"),
             qPrintable(rig.messages.shown[1].text));
    kv::MainFormInternals::download(f).LP_Download_Armed = false;

    // With neither stop-bit choice ticked there is no line setting to try, and the start is
    // refused with a message.
    dialog.stopBitsBox(1)->setChecked(false);
    dialog.stopBitsBox(2)->setChecked(false);
    dialog.start();
    QCOMPARE(rig.messages.shown.size(), std::size_t(3));
    QVERIFY(!dialog.lastReport());
}

void TestFindMeter::cancelFromTheWindow() {
    kvtest::LiveFormRig rig;
    QVERIFY(rig.start({"--address", "240"}));
    kv::FindMeterDialog dialog(*rig.form);
    dialog.show();
    QString seen;
    // The timer can fire only because the search keeps handling events while start() has not
    // returned. The progress text is read before the click, while it still describes the running
    // search.
    QTimer::singleShot(250, &dialog, [&] {
        seen = dialog.progressText()->text();
        dialog.findChild<QPushButton*>("CancelButton")->click();
    });
    dialog.start(); // 1..250 at both speeds: cancelled long before its end
    QVERIFY(dialog.lastReport());
    QCOMPARE(dialog.lastReport()->end, kv::ScanEnd::Cancelled);
    // The total is 250 addresses times two speeds times two stop-bit choices, 1000 steps.
    QVERIFY2(seen.startsWith("Address ") && seen.contains(" of 1000, about "), qPrintable(seen));
    QVERIFY2(dialog.summary()->text().contains("Search cancelled"),
             qPrintable(dialog.summary()->text()));
    // A cancelled search must leave things as a finished one does: the form usable, the port
    // closed and Start ready for another run.
    QVERIFY(rig.form->isEnabled());
    QVERIFY(!rig.port.portOpen());
    QVERIFY(dialog.findChild<QPushButton*>("StartButton")->isEnabled());
}

QTEST_MAIN(TestFindMeter)
#include "tst_find_meter.moc"

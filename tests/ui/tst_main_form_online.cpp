// Port lists, the address check and going on line and off line.
#include "form_controls.h"
#include "main_form_internals.h"
#include "main_form_rig.h"
#include "ui/lockable_combo_box.h"

#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

using kv::MainForm;
using kvtest::control;
using kvtest::MainFormRig;
using Kind = kvtest::RecordingPresenter::Kind;

namespace {

// Switched with the on-line state; Command11 only ever goes off.
const char* const kOnLineControls[] = {"cmd_Test_Modbus",
                                       "Cmd_Modbus_BaudRate",
                                       "Cmd_PT_Ratio",
                                       "Cmd_CT_Ratio",
                                       "Command5",
                                       "Command6",
                                       "Comm_SetTime",
                                       "Cmd_Dis_MFGSerial",
                                       "Command8",
                                       "Command7",
                                       "Comm_LP_G1_Set",
                                       "Comm_LP_G2_Set",
                                       "Comm_Clr_G1_Data",
                                       "Comm_Clr_G2_Data",
                                       "Command1",
                                       "Comm_Change_StopBit",
                                       "Comm_ChangeWiring",
                                       "Comm_change_VT",
                                       "Combo_LP_Read_Group_Sel1",
                                       "Combo4"};

// A point of the face away from border and caption.
QRgb pixelInside(QWidget* w) {
    // Polishing applies the style and palette that a widget otherwise gets only when first shown,
    // so the grab also works in tests that never show the window.
    w->ensurePolished();
    // The sample lies six pixels in from the right edge at mid height. On a face 100 wide and 24
    // high that is the point (94, 12).
    return w->grab().toImage().pixel(w->width() - 6, w->height() / 2);
}

} // namespace

// Qt Test calls each private slot as a test, and runs a slot that has a partner ending in _data
// once per row of that partner. Every test builds its own MainFormRig with a fake port and a
// recorder for message boxes, so no state passes from one test to another and their order does not
// matter.
class TestMainFormOnline : public QObject {
    Q_OBJECT
  private slots:
    void onLineAndOffLine();
    void lockedListsRefuseTheOperator();
    void portListsWriteAtOnce();
    void portThatFailsToOpen();
    void emptyAddressBox_data();
    void emptyAddressBox();
    void addressCheck_data();
    void addressCheck();
    void selectLineAndAddress_data();
    void selectLineAndAddress();
    void selectLineRefuses();
    void itemListToggles_data();
    void itemListToggles();
    void offLineDuringDownload_data();
    void offLineDuringDownload();
    void giveUpTakesTheToolOffLine_data();
    void giveUpTakesTheToolOffLine();
    void closingDuringATransaction();
    void offLineDuringAWriteNamesIt();
    void withdrawLowersOnlyItsFlag();
    void failedEnergyReadKeepsItsMessage();
    void refusedWriteNamesTheCommandAndCode_data();
    void refusedWriteNamesTheCommandAndCode();
};

// One button does both jobs, so three clicks take the form on line, off line and on line again.
// The second half checks the same controls as the first with the opposite outcome, so something
// that is switched on but never switched back shows up here.
void TestMainFormOnline::onLineAndOffLine() {
    MainFormRig rig;
    MainForm& f = *rig.form;
    control<QPushButton>(f, "On_Line")->click();

    QVERIFY(f.isOnLine());
    QVERIFY(rig.port.portOpen());
    // The count of openings matters as well as the open state: it must be 1 here and 2 after the
    // third click, which proves that the port was really reopened and not just left open.
    QCOMPARE(rig.port.opens, 1);
    QCOMPARE(rig.port.commPort(), 3);
    QCOMPARE(rig.port.settings(), QStringLiteral("19200,n,8,1"));
    QCOMPARE(control<QPushButton>(f, "On_Line")->text(), QStringLiteral("OFF Line"));
    QCOMPARE(control<QLineEdit>(f, "txt_Online")->text(), QStringLiteral("On Line"));
    // The colour is checked twice: as the form reports it and as a painted pixel. The second
    // comparison fails if the colour is set but the style does not draw it.
    QCOMPARE(MainForm::backColor(control<QLineEdit>(f, "txt_Online")), QColor(128, 255, 128));
    QCOMPARE(QColor(pixelInside(control<QLineEdit>(f, "txt_Online"))), QColor(128, 255, 128));
    QVERIFY(control<kv::LockableComboBox>(f, "Combo_CommPort")->isLocked());
    QVERIFY(control<kv::LockableComboBox>(f, "Combo_BaudRate_Sel")->isLocked());
    QVERIFY(!control<kv::LockableComboBox>(f, "Combo_Modbus_add_sel")->isLocked());
    QVERIFY(control<QTimer>(f, "Timer1Sec")->isActive());
    // Passing the name to QVERIFY2 puts it in the failure text; without it a failing loop would
    // not tell which control was wrong. Command11 is checked apart because it must be disabled in
    // both states.
    for (const char* name : kOnLineControls)
        QVERIFY2(rig.control(name)->isEnabled(), name);
    QVERIFY(!control<QPushButton>(f, "Command11")->isEnabled());
    QVERIFY(rig.messages.shown.empty());

    control<QPushButton>(f, "On_Line")->click();
    QVERIFY(!f.isOnLine());
    QVERIFY(!rig.port.portOpen());
    QCOMPARE(control<QPushButton>(f, "On_Line")->text(), QStringLiteral("On Line"));
    QCOMPARE(control<QLineEdit>(f, "txt_Online")->text(), QStringLiteral("Off Line"));
    QCOMPARE(MainForm::backColor(control<QLineEdit>(f, "txt_Online")), QColor(255, 192, 192));
    QCOMPARE(QColor(pixelInside(control<QLineEdit>(f, "txt_Online"))), QColor(255, 192, 192));
    QVERIFY(!control<kv::LockableComboBox>(f, "Combo_CommPort")->isLocked());
    QVERIFY(!control<kv::LockableComboBox>(f, "Combo_BaudRate_Sel")->isLocked());
    QVERIFY(!control<QTimer>(f, "Timer1Sec")->isActive());
    for (const char* name : kOnLineControls)
        QVERIFY2(!rig.control(name)->isEnabled(), name);
    QVERIFY(!control<QPushButton>(f, "Command11")->isEnabled());

    control<QPushButton>(f, "On_Line")->click(); // and on line again
    QVERIFY(f.isOnLine());
    QCOMPARE(rig.port.opens, 2);
}

void TestMainFormOnline::lockedListsRefuseTheOperator() {
    MainFormRig rig;
    MainForm& f = *rig.form;
    f.show();
    control<QPushButton>(f, "On_Line")->click();
    // Taken after the click, so whatever going on line itself writes to the port is already in the
    // list and only writes caused by the keys below can make a difference.
    const QStringList settingsBefore = rig.port.settingsWritten;
    for (QComboBox* list :
         {control<QComboBox>(f, "Combo_CommPort"), control<QComboBox>(f, "Combo_BaudRate_Sel")}) {
        const int before = list->currentIndex();
        // The keys cover the ways a closed list moves: one step up or down, a jump to the last
        // entry, and a search for an entry beginning with the typed character.
        QTest::keyClick(list, Qt::Key_Up);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_End);
        QTest::keyClick(list, Qt::Key_1);
        QCOMPARE(list->currentIndex(), before);
        // The list still shows its entries, but only the chosen one can be picked.
        const auto* model = list->model();
        for (int row = 0; row < list->count(); ++row)
            QCOMPARE(bool(model->flags(model->index(row, 0)) & Qt::ItemIsEnabled), row == before);
    }
    // Whole lists of values are compared, not just the current one, so a key that moved the port
    // and a later key that moved it back would still be noticed.
    QCOMPARE(rig.port.commPorts, std::vector<int>{3});
    QCOMPARE(rig.port.settingsWritten, settingsBefore);

    // The stop bits stay free and change the open port at once.
    QTest::keyClick(control<QComboBox>(f, "Combo_StopBit"), Qt::Key_Down);
    QCOMPARE(rig.port.settings(), QStringLiteral("19200,n,8,2"));
    QVERIFY(rig.port.portOpen());

    // The program may still select in a locked list (following the meter's baud rate).
    control<kv::LockableComboBox>(f, "Combo_BaudRate_Sel")->setCurrentIndex(0);
    // The settings text is put together from both lists: the new baud rate replaces 19200, while
    // the 2 stop bits chosen a moment ago stay.
    QCOMPARE(rig.port.settings(), QStringLiteral("9600,n,8,2"));

    control<QPushButton>(f, "On_Line")->click();
    // The same key that was refused on line now moves the port from 3 to 4. This shows that the
    // lock stopped it before, and not that key events fail to reach the list.
    QTest::keyClick(control<kv::LockableComboBox>(f, "Combo_CommPort"), Qt::Key_Down);
    QCOMPARE(rig.port.commPort(), 4);
}

// The tool stays off line until the last click, so the values seen before it reach the port object
// from the list changes alone. Going on line must then keep them and not fall back to the
// defaults.
void TestMainFormOnline::portListsWriteAtOnce() {
    MainFormRig rig;
    MainForm& f = *rig.form;
    // List positions count from 0 and port numbers from 1, so position 15 is port 16.
    control<kv::LockableComboBox>(f, "Combo_CommPort")->setCurrentIndex(15);
    QCOMPARE(rig.port.commPort(), 16);
    control<QComboBox>(f, "Combo_StopBit")->setCurrentIndex(1);
    QCOMPARE(rig.port.settings(), QStringLiteral("19200,n,8,2"));
    control<kv::LockableComboBox>(f, "Combo_BaudRate_Sel")->setCurrentIndex(0);
    QCOMPARE(rig.port.settings(), QStringLiteral("9600,n,8,2"));
    control<QPushButton>(f, "On_Line")->click();
    QCOMPARE(rig.port.commPort(), 16);
    QCOMPARE(rig.port.settings(), QStringLiteral("9600,n,8,2"));
}

void TestMainFormOnline::portThatFailsToOpen() {
    MainFormRig rig;
    MainForm& f = *rig.form;
    rig.port.failOpen = true;
    // Starts as true, the wrong answer, so that the check further down fails if the message box
    // never appears and the callback never runs. The empty state text below works the same way.
    bool onLineWhileShown = true;
    QString stateWhileShown;
    // The callback samples the form at the moment the box is shown. Looking only after the click
    // would miss a form that claims to be on line while the box is up and corrects itself later.
    rig.messages.onShow = [&] {
        onLineWhileShown = f.isOnLine();
        stateWhileShown = control<QLineEdit>(f, "txt_Online")->text();
    };
    control<QPushButton>(f, "On_Line")->click();

    // This must come before front(): a failed QCOMPARE leaves the test function, so the reference
    // below is never taken from an empty list.
    QCOMPARE(rig.messages.shown.size(), std::size_t(1));
    const auto& box = rig.messages.shown.front();
    QCOMPARE(box.kind, Kind::Error);
    QCOMPARE(box.text, QStringLiteral("Comm Port Error！"));
    QCOMPARE(box.detail, rig.port.failReason);
    // While the box is up (it no longer holds the caller) the window says
    // what is true: off line.
    QVERIFY(!onLineWhileShown);
    QCOMPARE(stateWhileShown, QStringLiteral("Off Line"));
    QVERIFY(!f.isOnLine());
    QVERIFY(!rig.port.portOpen());
    QCOMPARE(control<QPushButton>(f, "On_Line")->text(), QStringLiteral("On Line"));
    QCOMPARE(control<QLineEdit>(f, "txt_Online")->text(), QStringLiteral("Off Line"));
    QVERIFY(!control<kv::LockableComboBox>(f, "Combo_CommPort")->isLocked());
    QVERIFY(!control<kv::LockableComboBox>(f, "Combo_BaudRate_Sel")->isLocked());
    QVERIFY(!control<QTimer>(f, "Timer1Sec")->isActive());
    QVERIFY(!control<QPushButton>(f, "Command8")->isEnabled());

    // Another port number, and it works.
    rig.port.failOpen = false;
    // A failed opening must leave nothing behind that blocks the next try: the port list is free
    // again, position 0 selects port 1, and the same button now succeeds.
    control<kv::LockableComboBox>(f, "Combo_CommPort")->setCurrentIndex(0);
    control<QPushButton>(f, "On_Line")->click();
    QVERIFY(f.isOnLine());
    QCOMPARE(rig.port.commPort(), 1);
}

void TestMainFormOnline::emptyAddressBox_data() {
    QTest::addColumn<bool>("onLine");
    QTest::newRow("off line") << false;
    QTest::newRow("on line") << true;
}

// With no address in the box a press changes nothing in either direction: off line stays off line
// and on line stays on line, each time with the one message. That is why the row's onLine value
// serves as the expected state in every comparison.
void TestMainFormOnline::emptyAddressBox() {
    QFETCH(bool, onLine);
    MainFormRig rig;
    MainForm& f = *rig.form;
    // The box is emptied only after this click, since with an empty box the form would refuse to
    // go on line and the second row could not be set up.
    if (onLine) control<QPushButton>(f, "On_Line")->click();
    control<kv::LockableComboBox>(f, "Combo_Modbus_add_sel")->setEditText(QString());
    control<QPushButton>(f, "On_Line")->click();
    QCOMPARE(rig.messages.texts(), QStringList{QStringLiteral("No Address！")});
    QCOMPARE(f.isOnLine(), onLine);
    QCOMPARE(rig.port.portOpen(), onLine);
    QCOMPARE(control<QTimer>(f, "Timer1Sec")->isActive(), onLine);
    QCOMPARE(control<QPushButton>(f, "On_Line")->text(),
             onLine ? QStringLiteral("OFF Line") : QStringLiteral("On Line"));
}

void TestMainFormOnline::addressCheck_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    // Two boxes with five bad and four good entries give 18 rows. The limits 1 and 250 are tested
    // together with their outer neighbours 0 and 251; the remaining bad entries are a fraction,
    // letters and nothing at all.
    for (const char* box : {"Combo_Modbus_add_sel", "Combo_Modbus_add"}) {
        for (const char* bad : {"0", "251", "12.5", "abc", ""})
            QTest::addRow("%s %s", box, bad) << box << bad << false;
        for (const char* good : {"1", "250", "248", "37"})
            QTest::addRow("%s %s", box, good) << box << good << true;
    }
}

void TestMainFormOnline::addressCheck() {
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    MainFormRig rig;
    MainForm& f = *rig.form;
    f.show();
    // Keyboard focus is given only within an active window, so without this wait the focus checks
    // below could time out.
    QVERIFY(QTest::qWaitForWindowActive(&f));
    auto* list = rig.control<QComboBox>(box);
    // A widget on a tab page that is not showing cannot take the focus, so the page has to be
    // brought up before setFocus.
    control<QTabWidget>(f, "SSTab1")->setCurrentIndex(0); // where Combo_Modbus_add lives
    list->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(list->hasFocus());
    // Setting the text directly does not run the check. It runs when the focus moves on to the
    // button, so the order is focus, text, leave.
    list->lineEdit()->setText(typed);
    control<QPushButton>(f, "On_Line")
        ->setFocus(Qt::TabFocusReason); // leaving the box runs its check
    QTRY_VERIFY(control<QPushButton>(f, "On_Line")->hasFocus());

    // Both boxes share the range check, but only this one changes the meter address. For example,
    // 37 typed here gives address 37, while 37 typed in the other box leaves it at 15.
    const bool isMeterAddressBox = box == QLatin1String("Combo_Modbus_add_sel");
    if (accepted) {
        QVERIFY(rig.messages.shown.empty());
        QCOMPARE(list->currentText(), typed);
        QCOMPARE(int(f.meterAddress()), isMeterAddressBox ? typed.toInt() : 15);
    } else {
        // A refused entry is cleared from the box, yet the meter address keeps its former value of
        // 15. The box and the address can therefore disagree until a new entry is accepted.
        QCOMPARE(rig.messages.texts(), QStringList{QStringLiteral("Address Range : 1~250！")});
        QCOMPARE(rig.messages.shown.front().title, QStringLiteral("Error"));
        QCOMPARE(list->currentText(), QString());
        QCOMPARE(int(f.meterAddress()), 15);
        if (isMeterAddressBox) { // and the next press finds no address
            control<QPushButton>(f, "On_Line")->click();
            QCOMPARE(rig.messages.texts().last(), QStringLiteral("No Address！"));
            QVERIFY(!f.isOnLine());
        }
    }
}

// What Find meter's "Use" does: the port lists and the address as the
// operator's picks or typing would leave them.
void TestMainFormOnline::selectLineAndAddress_data() {
    QTest::addColumn<QString>("typedBefore"); // checked typed text the box shows first
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("meterAddress"); // afterwards
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<QString>("message");
    QTest::newRow("picked from the list") << QString() << 20 << 20 << "20" << QString();
    // The entry selected already while the box shows what was typed: the
    // entry is applied again, text and address both.
    QTest::newRow("the selected entry, 99 typed") << "99" << 15 << 15 << "15" << QString();
    QTest::newRow("beyond the list: typed") << QString() << 249 << 249 << "249" << QString();
    QTest::newRow("not an address")
        << QString() << 251 << 15 << QString() << QStringLiteral("Address Range : 1~250！");
}

// The form's functions are called directly here, without focus or keys. Each row runs the same
// path: an optional typed address, then the port line, then the address, and last a comparison of
// port, address, box text and messages.
void TestMainFormOnline::selectLineAndAddress() {
    QFETCH(QString, typedBefore);
    QFETCH(int, address);
    QFETCH(int, meterAddress);
    QFETCH(QString, boxText);
    QFETCH(QString, message);
    MainFormRig rig;
    MainForm& f = *rig.form;
    auto* box = rig.control<QComboBox>("Combo_Modbus_add_sel");
    if (!typedBefore.isEmpty()) {
        // Replacing the edit text leaves the selected entry as it was, so selecting that entry
        // again is no change to Qt and sends no index signal. The 99 row depends on this; the
        // comparison below first makes sure that 99 really took effect.
        box->setEditText(typedBefore);
        f.Combo_Modbus_add_sel_Validate();
        QCOMPARE(int(f.meterAddress()), typedBefore.toInt());
    }
    // The arguments are port number, baud rate and stop bits, as the comparisons below show: 5,
    // 9600 and 2 become port 5 with "9600,n,8,2".
    QVERIFY(f.selectLine(5, 9600, 2));
    f.selectAddress(address);
    QCOMPARE(rig.port.commPort(), 5);
    QCOMPARE(f.selectedPort(), 5);
    QCOMPARE(rig.port.settings(), QStringLiteral("9600,n,8,2"));
    QCOMPARE(int(f.meterAddress()), meterAddress);
    QCOMPARE(box->currentText(), boxText);
    QCOMPARE(rig.messages.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
}

// A value the lists do not offer, or the lists locked on line: nothing changes.
void TestMainFormOnline::selectLineRefuses() {
    MainFormRig rig;
    MainForm& f = *rig.form;
    const QString before = rig.port.settings();
    // Each call has one value that is not offered and two that are: first the baud rate, then the
    // port, then the stop bits. Port and settings must both stay as they were, so a call may not
    // apply its valid part, such as port 5, before it finds the bad one.
    QVERIFY(!f.selectLine(5, 4800, 1));
    QVERIFY(!f.selectLine(17, 9600, 1));
    QVERIFY(!f.selectLine(5, 9600, 3));
    QCOMPARE(f.selectedPort(), 3);
    QCOMPARE(rig.port.settings(), before);
    control<QPushButton>(f, "On_Line")->click();
    QVERIFY(f.isOnLine());
    // The same values are accepted off line in selectLineAndAddress, so the refusal here comes
    // from the on-line state alone.
    QVERIFY(!f.selectLine(5, 9600, 2));
    QCOMPARE(rig.port.commPort(), 3);
    QCOMPARE(rig.port.settings(), before);
}

void TestMainFormOnline::itemListToggles_data() {
    QTest::addColumn<QString>("buttonName");
    QTest::addColumn<QString>("listName");
    QTest::newRow("display items") << "cmdDisplayindex"
                                   << "txtDisplayIndex";
    QTest::newRow("load-profile items") << "cmdLPindexon"
                                        << "txtLPindex";
}

// The caption starts as "Data Item List" and from then on names what the next press will do, so
// after closing it reads "Open Data Item List" and does not return to its first wording.
void TestMainFormOnline::itemListToggles() {
    QFETCH(QString, buttonName);
    QFETCH(QString, listName);
    MainFormRig rig;
    auto* button = rig.control<QPushButton>(buttonName);
    auto* list = rig.control<QPlainTextEdit>(listName);
    auto* other = rig.control<QPlainTextEdit>(
        listName == QLatin1String("txtLPindex") ? "txtDisplayIndex" : "txtLPindex");
    QCOMPARE(button->text(), QStringLiteral("Data Item List"));
    // An odd number of presses ends with the list open: open, closed, open. This also takes it
    // through a full cycle, which a single press would not.
    for (int press = 1; press <= 3; ++press)
        button->click();
    // isHidden is used because the window is never shown in this test; isVisible would be false
    // for both lists whatever the buttons did.
    QVERIFY(!list->isHidden());
    QCOMPARE(button->text(), QStringLiteral("Close Data Item List"));
    QVERIFY(other->isHidden()); // the two are independent
    button->click();
    QVERIFY(list->isHidden());
    QCOMPARE(button->text(), QStringLiteral("Open Data Item List"));
}

// Salmon is expected only when the timer runs, the download is armed and the next interval is not
// past the last one. 3 of 9 and 9 of 9 still have work left; 10 of 9 has none. The last two rows
// each take away one of the other conditions.
void TestMainFormOnline::offLineDuringDownload_data() {
    QTest::addColumn<bool>("downloadTimer");
    QTest::addColumn<bool>("armed");
    QTest::addColumn<int>("next");
    QTest::addColumn<int>("last");
    QTest::addColumn<bool>("salmon");
    QTest::newRow("half done") << true << true << 3 << 9 << true;
    QTest::newRow("last interval left") << true << true << 9 << 9 << true;
    QTest::newRow("all read") << true << true << 10 << 9 << false;
    QTest::newRow("not armed") << true << false << 3 << 9 << false;
    QTest::newRow("no download running") << false << true << 3 << 9 << false;
}

void TestMainFormOnline::offLineDuringDownload() {
    QFETCH(bool, downloadTimer);
    QFETCH(bool, armed);
    QFETCH(int, next);
    QFETCH(int, last);
    QFETCH(bool, salmon);
    MainFormRig rig;
    MainForm& f = *rig.form;
    control<QPushButton>(f, "On_Line")->click();
    if (downloadTimer) control<QTimer>(f, "Timer_RS_Lpf")->start();
    kv::MainFormInternals::download(f).LP_Download_Armed = armed;
    kv::MainFormInternals::download(f).LP_Next_Interval = next;
    kv::MainFormInternals::download(f).LP_Last_Interval = last;
    // Taken while the button is enabled. Going off line disables it, so the rows without salmon
    // also require that the disabled button has the same face colour as the enabled one.
    const QRgb before = pixelInside(control<QPushButton>(f, "Command8"));
    const QColor colourBefore = MainForm::backColor(control<QPushButton>(f, "Command8"));

    control<QPushButton>(f, "On_Line")->click();
    QVERIFY(!control<QTimer>(f, "Timer_RS_Lpf")->isActive());
    QCOMPARE(f.download().state().LP_Download_Armed,
             armed); // the download state is kept for resuming
    QCOMPARE(f.download().state().LP_Next_Interval, next);
    if (salmon) {
        QCOMPARE(MainForm::backColor(control<QPushButton>(f, "Command8")), QColor(255, 128, 128));
        QCOMPARE(QColor(pixelInside(control<QPushButton>(f, "Command8"))), QColor(255, 128, 128));
    } else {
        QCOMPARE(MainForm::backColor(control<QPushButton>(f, "Command8")), colourBefore);
        QCOMPARE(pixelInside(control<QPushButton>(f, "Command8")), before);
    }
}

void TestMainFormOnline::giveUpTakesTheToolOffLine_data() {
    QTest::addColumn<QString>("addressBox");
    QTest::newRow("address in the box") << "15";
    // Emptied while on line (a refused entry does so): the give-up must not
    // stop at the press's "No Address！".
    QTest::newRow("empty address box") << "";
}

// The read returns only after the link has given up, so the results can be checked straight after
// the call without running an event loop. The failure is reported in Text6 and not in a message
// box, and the port, button caption and timer must all be back in their off-line state.
void TestMainFormOnline::giveUpTakesTheToolOffLine() {
    QFETCH(QString, addressBox);
    MainFormRig rig;
    MainForm& f = *rig.form;
    control<QPushButton>(f, "On_Line")->click();
    control<kv::LockableComboBox>(f, "Combo_Modbus_add_sel")->setEditText(addressBox);
    f.link().Modbus_Read(f.meterAddress(), 3, 4096, 2); // the meter never answers
    QVERIFY(rig.messages.shown.empty());
    // The count includes the first request: five attempts in all, and nothing is sent after the
    // last one.
    QCOMPARE(rig.port.sent.size(), std::size_t(5));
    QCOMPARE(control<QLineEdit>(f, "Text6")->text(),
             QStringLiteral("Communication Error! Retry 5 times!"));
    QVERIFY(!f.link().Comm_OK);
    QVERIFY(!f.isOnLine());
    QVERIFY(!rig.port.portOpen());
    QCOMPARE(control<QPushButton>(f, "On_Line")->text(), QStringLiteral("On Line"));
    QVERIFY(!control<QTimer>(f, "Timer1Sec")->isActive());
}

void TestMainFormOnline::closingDuringATransaction() {
    MainFormRig rig;
    MainForm& f = *rig.form;
    f.show();
    control<QPushButton>(f, "On_Line")->click();
    control<QTimer>(f, "Timer_RS_Lpf")->start();
    // The window is closed while the first request waits for its reply.
    rig.pump.onPump = [&] {
        if (!rig.port.sent.empty() && f.isVisible()) f.close();
    };
    QEventLoop loop; // stands for the program's main loop
    bool readReturned = false;
    // A zero delay starts the read from inside the running loop, so the close happens within a
    // nested call, as it would in the program.
    QTimer::singleShot(0, &f, [&] {
        f.link().Modbus_Read(f.meterAddress(), 3, 4096, 2);
        readReturned = true;
    });
    QTimer::singleShot(60000, &loop, [&] { loop.exit(99); }); // safety net only
    // The only exit called in this test gives 99 after a minute, so 0 means that closing the
    // window ended the loop.
    QCOMPARE(loop.exec(), 0);
    QVERIFY(readReturned);
    // An unanswered read sends five frames, as giveUpTakesTheToolOffLine shows; a single one here
    // proves that the close cut the retries short.
    QCOMPARE(rig.port.sent.size(), std::size_t(1)); // nothing more went out
    QVERIFY(!rig.port.portOpen());
    QVERIFY(!control<QTimer>(f, "Timer1Sec")->isActive());
    QVERIFY(!control<QTimer>(f, "Timer_RS_Lpf")->isActive());
    QVERIFY(rig.messages.shown.empty());
}

// The operator goes off line while the time write waits for its answer: the
// status line says which command may not have reached the meter.
void TestMainFormOnline::offLineDuringAWriteNamesIt() {
    MainFormRig rig;
    MainForm& f = *rig.form;
    // Function code 16, the write, gets a write reply. Any other request gets a read reply full of
    // zeros, two bytes per register. The quantity stands in bytes 4 and 5, high byte first: 0 and
    // 30 mean 30 registers and 60 data bytes.
    rig.port.responder =
        [](const QByteArray& request) -> std::vector<kvtest::FakeSerialPort::Chunk> {
        if (quint8(request[1]) == 16) return {{5, kvtest::writeReply(request)}};
        const int quantity = quint8(request[4]) * 256 + quint8(request[5]);
        return {{5, kvtest::readReply(request, QByteArray(2 * quantity, '\0'))}};
    };
    control<QPushButton>(f, "On_Line")->click();
    kv::MainFormInternals::flags(f).Flag_SetTime = true;
    // Presses the button only while the latest frame is a write. The on-line check matters too:
    // the button toggles, so a second press from a later pump would take the tool on line again.
    rig.pump.onPump = [&] {
        if (f.isOnLine() && !rig.port.sent.empty() && quint8(rig.port.sent.back().frame[1]) == 16)
            control<QPushButton>(f, "On_Line")->click();
    };
    // One poll pass is run by a direct call, so the test need not wait for the timer. The last
    // frame must still be the write afterwards: nothing may follow once the tool is off line.
    f.Timer1Sec_Timer();
    QVERIFY(!f.isOnLine());
    QCOMPARE(quint8(rig.port.sent.back().frame[1]), quint8(16));
    QCOMPARE(control<QLineEdit>(f, "Text6")->text(),
             QStringLiteral("Off line while sending \"Time Setting\": check "
                            "whether the meter took it"));
    // The flag is down although the write was broken off, so going on line again does not send the
    // time a second time by itself.
    QVERIFY(!f.pendingFlags().Flag_SetTime);
}

// A press withdrawn before the poll pass served it (the profile window's
// cancel): its flag alone goes down, the other presses still wait.
void TestMainFormOnline::withdrawLowersOnlyItsFlag() {
    MainFormRig rig;
    MainForm& f = *rig.form;
    // Each round raises all flags again before withdrawing one; otherwise the flags lowered in
    // earlier rounds would be down already and the comparison would fail for them.
    for (const kv::FlagEntry& withdrawn : kv::kFlagServiceOrder) {
        for (const kv::FlagEntry& e : kv::kFlagServiceOrder)
            kv::MainFormInternals::flags(f).*e.flag = true;
        f.withdraw(withdrawn.command);
        // The expected value is true for every flag but the withdrawn one, so both faults are
        // caught: a flag left up and a wrong flag taken down.
        for (const kv::FlagEntry& e : kv::kFlagServiceOrder)
            QCOMPARE(f.pendingFlags().*e.flag, e.flag != withdrawn.flag);
    }
}

// The meter stops answering at the per-phase energy read (4308, 30
// registers): the window goes off line and says why.
void TestMainFormOnline::failedEnergyReadKeepsItsMessage() {
    MainFormRig rig;
    MainForm& f = *rig.form;
    rig.port.responder =
        [](const QByteArray& request) -> std::vector<kvtest::FakeSerialPort::Chunk> {
        // Start address and quantity are sent high byte first. For the read in question the start
        // bytes are 16 and 212, and 16 * 256 + 212 = 4308.
        const int start = quint8(request[2]) * 256 + quint8(request[3]);
        const int quantity = quint8(request[4]) * 256 + quint8(request[5]);
        // An empty list of chunks means that the meter stays silent. Both values are compared, so
        // another read that begins at 4308 with a different length would still be answered.
        if (start == 4308 && quantity == 30) return {};
        return {{5, kvtest::readReply(request, QByteArray(2 * quantity, '\0'))}};
    };
    control<QPushButton>(f, "On_Line")->click();
    f.Timer1Sec_Timer();
    QVERIFY(!f.isOnLine());
    // Six requests are answered at the first attempt, then the energy read is tried five times. A
    // change in the order or number of reads in a poll pass changes the 6.
    QCOMPARE(rig.port.sent.size(), std::size_t(6 + 5));
    QCOMPARE(control<QLineEdit>(f, "Text6")->text(),
             QStringLiteral("Communication Error! Retry 5 times!"));
}

// The meter answers a setting write with an exception reply on every
// attempt: after the give-up text the status line (and so the history and
// the status bar, which hear every text of it) names the command and the
// meter's code. A write that met silence keeps the designed text alone.
void TestMainFormOnline::refusedWriteNamesTheCommandAndCode_data() {
    QTest::addColumn<int>("command"); // kv::PendingCommand
    QTest::addColumn<int>("code");    // -1: the meter stays silent
    QTest::addColumn<int>("from");    // the address the refusal names
    QTest::addColumn<QString>("text");
    const QString giveUp = QStringLiteral("Communication Error! Retry 5 times!");
    QTest::newRow("CT ratio, exception 4")
        << int(kv::PendingCommand::CT_Ratio) << 4 << 15
        << giveUp + " CT Ratio Setting: the meter at address 15 refused it (exception code 4)";
    QTest::newRow("time, exception 2")
        << int(kv::PendingCommand::SetTime) << 2 << 15
        << giveUp + " Time Setting: the meter at address 15 refused it (exception code 2)";
    QTest::newRow("time, silent") << int(kv::PendingCommand::SetTime) << -1 << 15 << giveUp;
    // Another slave's refusal is no word of this meter's.
    QTest::newRow("CT ratio, exception 4 from address 16")
        << int(kv::PendingCommand::CT_Ratio) << 4 << 16 << giveUp;
}

// The row picks the pending command, how the meter reacts to a write and which address the
// reaction carries. Reads are answered as usual, so the poll pass gets as far as the write, and
// only the write can take the tool off line.
void TestMainFormOnline::refusedWriteNamesTheCommandAndCode() {
    QFETCH(int, command);
    QFETCH(int, code);
    QFETCH(int, from);
    QFETCH(QString, text);
    MainFormRig rig;
    MainForm& f = *rig.form;
    rig.port.responder =
        [code, from](const QByteArray& request) -> std::vector<kvtest::FakeSerialPort::Chunk> {
        if (quint8(request[1]) == 16) {
            if (code < 0) return {};
            // An exception reply is the slave address, the function code with its top bit set (16
            // + 128 = 0x90) and the exception code, followed by the checksum.
            QByteArray refusal(1, char(from));
            refusal.append(char(0x90));
            refusal.append(char(code));
            return {{5, kvtest::withCrc(refusal)}};
        }
        const int quantity = quint8(request[4]) * 256 + quint8(request[5]);
        return {{5, kvtest::readReply(request, QByteArray(2 * quantity, '\0'))}};
    };
    control<QComboBox>(f, "Combo_Modbus_add_sel")->setEditText(QStringLiteral("15"));
    f.Combo_Modbus_add_sel_Validate();
    control<QPushButton>(f, "On_Line")->click();
    QVERIFY(f.isOnLine());
    // Gives the CT ratio command a value to write. The time rows fill the box as well, but their
    // flag does not ask for it.
    control<QComboBox>(f, "Combo_CT_Ratio")->setEditText(QStringLiteral("200"));
    kv::MainFormInternals::flags(f).*kv::pendingFlag(kv::PendingCommand(command)) = true;
    QStringList heard;
    // Collects each text the form announces. The last one must equal the line in Text6, so
    // listeners end up with the refusal too and not just the bare give-up text.
    connect(&f, &MainForm::messageShown, &f, [&](const QString& t) { heard << t; });
    f.Timer1Sec_Timer();
    QVERIFY(!f.isOnLine());
    int writes = 0;
    // The comparison counts as 1 for a frame with function code 16 and as 0 for the reads, so the
    // sum is the number of write attempts.
    for (const auto& s : rig.port.sent)
        writes += quint8(s.frame[1]) == 16;
    QCOMPARE(writes, 5); // retried as any failed attempt
    QCOMPARE(control<QLineEdit>(f, "Text6")->text(), text);
    QVERIFY(!heard.isEmpty());
    QCOMPARE(heard.last(), text);
}

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestMainFormOnline)
#include "tst_main_form_online.moc"

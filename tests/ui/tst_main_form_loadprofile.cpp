// The load-profile selectors of the window.
#include "form_controls.h"
#include "main_form_internals.h"
#include "main_form_rig.h"

#include "loadprofile/lp_download_texts.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

using kvtest::control;
using kvtest::entries;
using kvtest::MainFormRig;

// Exercises the group selectors and the start and stop lists of the load-profile pages, each test
// on a fresh window so that no choice carries over. The group tests plant counts through
// MainFormInternals and then switch the selector by program, which is enough to run its handler.
// The range tests separate a pick, by arrow key or list click, from typed text: a pick raises a
// stop below the start, while a typed range stays as it is and is refused on the button press.
class TestMainFormLoadProfile : public QObject {
    Q_OBJECT
  private slots:
    void groupSelectorRebuildsBeginLists();
    void groupChoiceBeforeAnyRead();
    void startAboveStopRaisesStop_data();
    void startAboveStopRaisesStop();
    void typedRangeIsNotPicked_data();
    void typedRangeIsNotPicked();
};

void TestMainFormLoadProfile::groupSelectorRebuildsBeginLists() {
    MainFormRig rig;
    kv::MainForm& f = *rig.form;
    // One count per group: the first has 5 intervals, the second none. The second group's empty
    // count must still give a list with the single entry 1.
    kv::MainFormInternals::beginCounts(f) = {5, 0};
    control<QComboBox>(f, "Combo_LP_Read_Group_Sel1")->setCurrentIndex(1);
    for (const QComboBox* list :
         {control<QComboBox>(f, "Combo4"), control<QComboBox>(f, "Combo2")}) {
        QCOMPARE(entries(list), QStringList{"1"});
        QCOMPARE(list->currentIndex(), 0);
    }
    QCOMPARE(kv::MainFormInternals::beginCounts(f)[1], 1.0); // until the next read overwrites it
    // Switching back shows that the first group's 5 was not disturbed by the correction made to
    // the second.
    control<QComboBox>(f, "Combo_LP_Read_Group_Sel1")->setCurrentIndex(0);
    for (const QComboBox* list :
         {control<QComboBox>(f, "Combo4"), control<QComboBox>(f, "Combo2")}) {
        QCOMPARE(entries(list), (QStringList{"1", "2", "3", "4", "5"}));
        QCOMPARE(list->currentText(), QStringLiteral("1"));
    }
}

void TestMainFormLoadProfile::groupChoiceBeforeAnyRead() {
    MainFormRig rig;
    kv::MainForm& f = *rig.form;
    // Any value other than the expected 1 would do; it proves that the choice replaced the old
    // count.
    kv::MainFormInternals::listedCount(f) = 7;
    control<QComboBox>(f, "Combo_LP_Read_Group_Sel")->setCurrentIndex(1);
    QCOMPARE(control<QLineEdit>(f, "Text_Valid_int_num", 1)->text(), QStringLiteral("1"));
    QCOMPARE(kv::MainFormInternals::listedCount(f), 1);
    // A group whose count has been read keeps it.
    control<QLineEdit>(f, "Text_Valid_int_num", 0)->setText(QStringLiteral("25"));
    // Box and count are made to agree before the switch, as they would after a read, and neither
    // may fall back to 1.
    kv::MainFormInternals::listedCount(f) = 25;
    control<QComboBox>(f, "Combo_LP_Read_Group_Sel")->setCurrentIndex(0);
    QCOMPARE(control<QLineEdit>(f, "Text_Valid_int_num", 0)->text(), QStringLiteral("25"));
    QCOMPARE(kv::MainFormInternals::listedCount(f), 25);
}

void TestMainFormLoadProfile::startAboveStopRaisesStop_data() {
    // Tells which list the operator uses; the other one is filled in beforehand.
    QTest::addColumn<bool>("pickStart");
    QTest::addColumn<bool>("byKeys"); // the arrow key, else a click into the open list
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("stop");
    QTest::addColumn<QString>("stopAfter");
    for (const bool byKeys : {false, true}) {
        const char* how = byKeys ? "arrow key" : "list";
        QTest::addRow("start 7 over stop 5, %s", how) << true << byKeys << "7"
                                                      << "5"
                                                      << "7";
        // Picking a stop that is too low is corrected the same way: the stop goes from 3 to 7 and
        // the start is left alone.
        QTest::addRow("stop 3 under start 7, %s", how) << false << byKeys << "7"
                                                       << "3"
                                                       << "7";
        QTest::addRow("in order, %s", how) << true << byKeys << "2"
                                           << "5"
                                           << "5";
        // A stop that is no number cannot be compared with the start, so it has to stay untouched.
        QTest::addRow("stop not a number, %s", how) << true << byKeys << "2"
                                                    << "x"
                                                    << "x";
    }
}

void TestMainFormLoadProfile::startAboveStopRaisesStop() {
    QFETCH(bool, pickStart);
    QFETCH(bool, byKeys);
    QFETCH(QString, start);
    QFETCH(QString, stop);
    QFETCH(QString, stopAfter);
    MainFormRig rig;
    kv::MainForm& f = *rig.form;
    f.show();
    // Keyboard focus needs an active window, not merely a visible one.
    QVERIFY(QTest::qWaitForWindowActive(&f));
    control<QTabWidget>(f, "SSTab1")->setCurrentWidget(control<QTabWidget>(f, "SSTab1")->widget(2));
    // Entry n stands at index n - 1, which the index arithmetic below relies on.
    const QStringList numbers{"1", "2", "3", "4", "5", "6", "7", "8"};
    kv::MainForm::fillList(control<QComboBox>(f, "Combo_LP_Start_No"), numbers);
    kv::MainForm::fillList(control<QComboBox>(f, "Combo_LP_Stop_No"), numbers);
    QComboBox* picked = pickStart ? control<QComboBox>(f, "Combo_LP_Start_No")
                                  : control<QComboBox>(f, "Combo_LP_Stop_No");
    QComboBox* other = pickStart ? control<QComboBox>(f, "Combo_LP_Stop_No")
                                 : control<QComboBox>(f, "Combo_LP_Start_No");
    // Set as edit text because that is no pick, and because "x" is not an entry of the list.
    other->setEditText(pickStart ? stop : start);
    const int index = picked->findText(pickStart ? start : stop);
    if (byKeys) {
        // Starts one entry early so that the Down key lands on the wanted one: for 7 the index is
        // 6, so 6 is selected first. This needs an index of at least 1, which the rows' 7, 3 and 2
        // give.
        picked->setCurrentIndex(index - 1); // by program: no pick
        // Selecting by program must not raise the stop: it is still 5 although the start is
        // already 6. When the stop is the list in use, the entry at index - 1 reads as `index`, so
        // 2 on the way to 3.
        QCOMPARE(control<QComboBox>(f, "Combo_LP_Stop_No")->currentText(),
                 pickStart ? stop : QString::number(index));
        picked->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(picked, Qt::Key_Down);
    } else {
        picked->showPopup();
        QAbstractItemView* view = picked->view();
        QTRY_VERIFY(view->isVisible());
        const QModelIndex item = view->model()->index(index, 0);
        // visualRect() is of use for a click only once the entry has been scrolled into the view.
        view->scrollTo(item);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
        QTRY_VERIFY(!view->isVisible());
    }
    QCOMPARE(control<QComboBox>(f, "Combo_LP_Start_No")->currentText(), start);
    QCOMPARE(control<QComboBox>(f, "Combo_LP_Stop_No")->currentText(), stopAfter);
}

namespace {

// Types `text` into an interval box as the operator does: a click into it,
// everything selected, the digits.
void typeInto(QComboBox* box, const QString& text) {
    QTest::mouseClick(box->lineEdit(), Qt::LeftButton);
    // The combo box takes the focus for its line edit, so the keys go to the box. A failure here
    // returns from this helper only; the calling test goes on.
    QTRY_VERIFY(box->hasFocus());
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
}

} // namespace

// Typed numbers that match entries of the lists are no pick: leaving a box
// (by Tab or a click elsewhere) or pressing Enter must not run the start/stop
// rule, so the press sees the range as typed and refuses it.
void TestMainFormLoadProfile::typedRangeIsNotPicked_data() {
    QTest::addColumn<int>("leaveBy"); // 0: click into the next box, 1: Tab, 2: Enter, then click
    QTest::newRow("clicks between the boxes") << 0;
    QTest::newRow("Tab from box to box") << 1;
    QTest::newRow("Enter in each box") << 2;
}

void TestMainFormLoadProfile::typedRangeIsNotPicked() {
    QFETCH(int, leaveBy);
    MainFormRig rig;
    kv::MainForm& f = *rig.form;
    f.show();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    control<QPushButton>(f, "On_Line")->click();
    // Started after the click, so the hour-long interval is the one in force.
    control<QTimer>(f, "Timer1Sec")->start(3600 * 1000); // on, but no pass runs
    control<QLineEdit>(f, "Text_Valid_int_num", 0)->setText("8");
    control<QLineEdit>(f, "Text_LP_Data_Counter", 0)->setText("2");
    // Rebuilds the lists from the count of 8 set just above, so this has to follow it.
    f.Refresh_LP_Interval_Lists();
    control<QTabWidget>(f, "SSTab1")->setCurrentWidget(control<QTabWidget>(f, "SSTab1")->widget(2));
    QTRY_VERIFY(control<QComboBox>(f, "Combo_LP_Start_No")->isVisible());
    QCOMPARE(entries(control<QComboBox>(f, "Combo_LP_Stop_No")).size(), 8);

    // 6 and 2 are both entries of the lists, and in the wrong order. Had the rule taken them for
    // picks, the stop would have become 6 and no message would appear.
    typeInto(control<QComboBox>(f, "Combo_LP_Start_No"), "6");
    if (leaveBy == 2) QTest::keyClick(control<QComboBox>(f, "Combo_LP_Start_No"), Qt::Key_Return);
    if (leaveBy == 1) {
        QTest::keyClick(control<QComboBox>(f, "Combo_LP_Start_No"), Qt::Key_Tab);
        QTRY_VERIFY(control<QComboBox>(f, "Combo_LP_Stop_No")->hasFocus());
        // The box is reached by Tab alone; typeInto() would click into it and so test the other
        // way of leaving.
        QTest::keyClick(control<QComboBox>(f, "Combo_LP_Stop_No"), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(control<QComboBox>(f, "Combo_LP_Stop_No"), "2");
    } else {
        typeInto(control<QComboBox>(f, "Combo_LP_Stop_No"), "2");
    }
    QCOMPARE(control<QComboBox>(f, "Combo_LP_Stop_No")->currentText(), QStringLiteral("2"));
    if (leaveBy == 2) QTest::keyClick(control<QComboBox>(f, "Combo_LP_Stop_No"), Qt::Key_Return);
    // A real mouse press, unlike click(), also moves the focus out of the stop box, which is the
    // moment a typed number could be mistaken for a pick.
    QTest::mouseClick(control<QPushButton>(f, "Command8"), Qt::LeftButton);
    QTRY_VERIFY(control<QPushButton>(f, "Command8")->hasFocus());

    QCOMPARE(rig.messages.texts(), QStringList{kv::kLpOrderError});
    QCOMPARE(control<QComboBox>(f, "Combo_LP_Start_No")->currentText(), QStringLiteral("6"));
    QCOMPARE(control<QComboBox>(f, "Combo_LP_Stop_No")->currentText(), QStringLiteral("2"));
    // The refusal comes before any effect: no download is armed, nothing has gone to the port and
    // the "LP Data" folder has not been created.
    QVERIFY(!f.download().state().LP_Download_Armed);
    QVERIFY(rig.port.sent.empty());
    QVERIFY(!QDir(rig.dir.filePath("LP Data")).exists());
}

QTEST_MAIN(TestMainFormLoadProfile)
#include "tst_main_form_loadprofile.moc"

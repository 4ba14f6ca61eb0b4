// The load-profile selectors of the window.
#include "main_form_rig.h"

#include <QComboBox>
#include <QLineEdit>

using kvtest::entries;
using kvtest::MainFormRig;

class TestMainFormLoadProfile : public QObject {
    Q_OBJECT
  private slots:
    void groupSelectorRebuildsBeginLists();
    void groupChoiceBeforeAnyRead();
    void startAboveStopRaisesStop_data();
    void startAboveStopRaisesStop();
};

void TestMainFormLoadProfile::groupSelectorRebuildsBeginLists() {
    MainFormRig rig;
    kv::MainForm& f = *rig.form;
    f.LP_Begin_Count = {5, 0};
    f.Combo_LP_Read_Group_Sel1->setCurrentIndex(1);
    for (const QComboBox* list : {f.Combo4, f.Combo2}) {
        QCOMPARE(entries(list), QStringList{"1"});
        QCOMPARE(list->currentIndex(), 0);
    }
    QCOMPARE(f.LP_Begin_Count[1], 1.0); // until the next read overwrites it
    f.Combo_LP_Read_Group_Sel1->setCurrentIndex(0);
    for (const QComboBox* list : {f.Combo4, f.Combo2}) {
        QCOMPARE(entries(list), (QStringList{"1", "2", "3", "4", "5"}));
        QCOMPARE(list->currentText(), QStringLiteral("1"));
    }
}

void TestMainFormLoadProfile::groupChoiceBeforeAnyRead() {
    MainFormRig rig;
    kv::MainForm& f = *rig.form;
    f.LP_Listed_Count = 7;
    f.Combo_LP_Read_Group_Sel->setCurrentIndex(1);
    QCOMPARE(f.Text_Valid_int_num[1]->text(), QStringLiteral("1"));
    QCOMPARE(f.LP_Listed_Count, 1);
    // A group whose count has been read keeps it.
    f.Text_Valid_int_num[0]->setText(QStringLiteral("25"));
    f.LP_Listed_Count = 25;
    f.Combo_LP_Read_Group_Sel->setCurrentIndex(0);
    QCOMPARE(f.Text_Valid_int_num[0]->text(), QStringLiteral("25"));
    QCOMPARE(f.LP_Listed_Count, 25);
}

void TestMainFormLoadProfile::startAboveStopRaisesStop_data() {
    QTest::addColumn<bool>("pickStart");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("stop");
    QTest::addColumn<QString>("stopAfter");
    QTest::newRow("start 7 over stop 5") << true << "7"
                                         << "5"
                                         << "7";
    QTest::newRow("stop 3 under start 7") << false << "7"
                                          << "3"
                                          << "7";
    QTest::newRow("in order") << true << "2"
                              << "5"
                              << "5";
    QTest::newRow("stop not a number") << true << "2"
                                       << "x"
                                       << "x";
}

void TestMainFormLoadProfile::startAboveStopRaisesStop() {
    QFETCH(bool, pickStart);
    QFETCH(QString, start);
    QFETCH(QString, stop);
    QFETCH(QString, stopAfter);
    MainFormRig rig;
    kv::MainForm& f = *rig.form;
    const QStringList numbers{"1", "2", "3", "4", "5", "6", "7", "8"};
    kv::MainForm::fillList(f.Combo_LP_Start_No, numbers);
    kv::MainForm::fillList(f.Combo_LP_Stop_No, numbers);
    QComboBox* picked = pickStart ? f.Combo_LP_Start_No : f.Combo_LP_Stop_No;
    QComboBox* other = pickStart ? f.Combo_LP_Stop_No : f.Combo_LP_Start_No;
    other->setEditText(pickStart ? stop : start);
    // As the operator's pick from the list does: the entry, then the activation.
    const int index = picked->findText(pickStart ? start : stop);
    picked->setCurrentIndex(index);
    emit picked->activated(index);
    QCOMPARE(f.Combo_LP_Stop_No->currentText(), stopAfter);
}

QTEST_MAIN(TestMainFormLoadProfile)
#include "tst_main_form_loadprofile.moc"

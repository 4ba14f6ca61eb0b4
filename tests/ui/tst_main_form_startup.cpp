// The window as it stands after start-up: port settings, lists, texts, states.
#include "form_controls.h"
#include "main_form_internals.h"
#include "main_form_rig.h"

#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

using kvtest::control;
using kvtest::entries;
using kvtest::MainFormRig;

namespace {

// Both ends are included: range(3, 5) gives "3", "4", "5". A first number above the last gives an
// empty list.
QStringList range(int first, int last) {
    QStringList out;
    for (int n = first; n <= last; ++n)
        out << QString::number(n);
    return out;
}

// Splitting "a\nb\n" yields "a", "b" and an empty piece, which is dropped. Only that one piece
// goes, so a blank line elsewhere still shows up in a comparison; an empty box gives an empty
// list.
QStringList lines(const QPlainTextEdit* box) {
    QStringList out = box->toPlainText().split(QLatin1Char('\n'));
    if (!out.isEmpty() && out.last().isEmpty()) out.removeLast(); // the last line is ended too
    return out;
}

} // namespace

// Each test function, and each row of a data-driven one, builds a rig of its own, so no test sees
// what another changed in the window.
class TestMainFormStartup : public QObject {
    Q_OBJECT
  private slots:
    void portAndAddress();
    void lists_data();
    void lists();
    void referenceTexts();
    void startTexts();
    void controlStates_data();
    void controlStates();
    void pagesAndTimers();
    void captionsFitTheirControls();
};

void TestMainFormStartup::portAndAddress() {
    MainFormRig rig;
    // Port first, then the baud rate while the stop-bit list is still empty,
    // then the complete setting once the stop bits are chosen.
    QCOMPARE(rig.port.commPorts, std::vector<int>{3});
    // The whole history of writes is compared, not just the last one, so an extra or reordered
    // write during start-up fails here. The first entry ends in a comma because no stop bits are
    // chosen yet.
    QCOMPARE(rig.port.settingsWritten,
             (QStringList{QStringLiteral("19200,n,8,"), QStringLiteral("19200,n,8,1")}));
    QVERIFY(!rig.port.portOpen());
    QCOMPARE(rig.port.opens, 0);
    // The address follows from the selected entry: index 14 in a list that starts at 1 is 15, as
    // the rows for the address lists expect.
    QCOMPARE(rig.form->meterAddress(), std::uint16_t(15));
    QVERIFY(!rig.form->isOnLine());
    QVERIFY(kv::MainFormInternals::displayItemRefresh(*rig.form));
    QCOMPARE(kv::MainFormInternals::listedCount(*rig.form), 1);
    // Group 1 already counts 1 without any reading, and Combo4 is expected to hold the single
    // entry "1" to match. Group 2 has not been selected and stays at 0.
    QCOMPARE(kv::MainFormInternals::beginCounts(*rig.form)[0], 1.0); // raised by the group selector
    QCOMPARE(kv::MainFormInternals::beginCounts(*rig.form)[1], 0.0);
    QVERIFY(!rig.form->download().state().LP_Download_Armed);
    QVERIFY(!rig.form->download().state().LP_Step_Running);
}

// Each row gives a control's name, its full list and the selected position. The position counts
// from 0 and is not the value shown: 2 in the port list 1 to 16 means port 3.
void TestMainFormStartup::lists_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("selected");

    const QStringList baud{"9600", "19200"};
    const QStringList oneTwo{"1", "2"};
    const QStringList intervals{"1", "5", "10", "15", "30", "60"};
    QTest::newRow("CommPort") << "Combo_CommPort" << range(1, 16) << 2;
    QTest::newRow("BaudRate_Sel") << "Combo_BaudRate_Sel" << baud << 1;
    QTest::newRow("StopBit") << "Combo_StopBit" << oneTwo << 0;
    QTest::newRow("Modbus_add_sel") << "Combo_Modbus_add_sel" << range(1, 247) << 14;
    QTest::newRow("Modbus_add") << "Combo_Modbus_add" << range(1, 247) << 14;
    QTest::newRow("Modbus_BaudRate") << "Combo_Modbus_BaudRate" << baud << 1;
    QTest::newRow("SetStopBit") << "Combo_SetStopBit" << oneTwo << 0;
    QTest::newRow("SetWiring") << "Combo_SetWiring" << QStringList{"Auto",     "1P2W",     "1P3W",
                                                                   "3P3W 2CT", "3P3W 3CT", "3P4W"}
                               << 0;
    QTest::newRow("PT_Ratio") << "Combo_PT_Ratio" << QStringList{"1", "2", "5", "10"} << 0;
    QTest::newRow("CT_Ratio") << "Combo_CT_Ratio" << QStringList{"1", "2", "100", "200"} << 0;
    QTest::newRow("Display_Ser_sel") << "Combo_Display_Ser_sel" << range(1, 50) << 0;
    // The numbers have gaps: 0 to 10, then 12, then 101 to 140, which makes 11 + 1 + 40 = 52
    // entries. Position and number therefore part ways after 10: entry 12 sits at index 11 and
    // entry 101 at index 12.
    QTest::newRow("Display_Item_sel")
        << "Combo_Display_Item_sel" << (range(0, 10) + QStringList{"12"} + range(101, 140)) << 1;
    QTest::newRow("Combo1") << "Combo1" << range(3, 15) << 0;
    // In the four rows from here the positions stand for 8 counters and 15 for group 1, then 4
    // counters and 15 for group 2.
    QTest::newRow("G1 counter") << "Combo_G1_Setting(0)" << range(1, 12) << 7;
    QTest::newRow("G1 interval") << "Combo_G1_Setting(1)" << intervals << 3;
    QTest::newRow("G2 counter") << "Combo_G2_Setting(0)" << range(1, 8) << 3;
    QTest::newRow("G2 interval") << "Combo_G2_Setting(1)" << intervals << 3;
    // The table holds the numbers shown, channel by channel, and the row subtracts 1 to get the
    // position. Channel 6 shows 7, so index 6 is expected. The choices run from 1 to 14, like the
    // lines expected in txtLPindex.
    const int g1[12] = {1, 2, 3, 4, 5, 7, 9, 11, 6, 8, 10, 12};
    // Elements 0 and 1 of the control array are the counter and the interval, so channel 1 is
    // element 2 and channel 12 is element 13.
    for (int ch = 0; ch < 12; ++ch)
        QTest::addRow("G1 channel %d", ch + 1)
            << QStringLiteral("Combo_G1_Setting(%1)").arg(ch + 2) << range(1, 14) << g1[ch] - 1;
    // Group 2 has eight channels, in elements 2 to 9. Channel 2 shows 12, so its expected position
    // is 11.
    const int g2[8] = {6, 12, 13, 14, 1, 2, 3, 4};
    for (int ch = 0; ch < 8; ++ch)
        QTest::addRow("G2 channel %d", ch + 1)
            << QStringLiteral("Combo_G2_Setting(%1)").arg(ch + 2) << range(1, 14) << g2[ch] - 1;
    QTest::newRow("LP_Read_Group_Sel") << "Combo_LP_Read_Group_Sel" << oneTwo << 0;
    QTest::newRow("LP_Start_No") << "Combo_LP_Start_No" << QStringList{"1"} << 0;
    QTest::newRow("LP_Stop_No") << "Combo_LP_Stop_No" << QStringList{"1"} << 0;
    QTest::newRow("LP_Read_Group_Sel1") << "Combo_LP_Read_Group_Sel1" << oneTwo << 0;
    // Rebuilt from the begin count of group 1 (none read yet: 1).
    QTest::newRow("Combo4") << "Combo4" << QStringList{"1"} << 0;
    QTest::newRow("Combo2") << "Combo2" << QStringList{"1"} << 0;
}

void TestMainFormStartup::lists() {
    QFETCH(QString, name);
    QFETCH(QStringList, expected);
    QFETCH(int, selected);
    MainFormRig rig;
    const auto* list = rig.control<QComboBox>(name);
    // The pointer is checked before use, so a misspelt name in a row fails with that name instead
    // of crashing the run.
    QVERIFY2(list, qPrintable(name));
    QCOMPARE(entries(list), expected);
    QCOMPARE(list->currentIndex(), selected);
    // An editable list can show text that differs from the entry at its current index, so the text
    // is compared as well as the position.
    QCOMPARE(list->currentText(), expected.at(selected));
}

void TestMainFormStartup::referenceTexts() {
    MainFormRig rig;
    // The lines are compared letter for letter and in order. A change of wording in the window
    // needs the same change here, abbreviations and unusual spellings included.
    QCOMPARE(lines(rig.control<QPlainTextEdit>("txtLPindex")),
             (QStringList{"1 : Vln_avg(point)", "2 : I_avg(point)", "3 : kW_avg(interval)",
                          "4 : kVar_avg(interval)", "5 : kVA_avg(interval)", "6 : PF_avg",
                          "7 : kWh+(total)", "8 : kWh-(total)", "9 : kvarh+(total)",
                          "10 : kvarh-(total)", "11 : kVAh(total)", "12 : kWh(interval)",
                          "13 : kvarh(interval)", "14 : kVAh(interval)"}));
    // These 50 lines run from 1 to 10, then 12, then 101 to 139. Combo_Display_Item_sel also
    // offers 0 and 140, so the two lists cannot be matched by position.
    QCOMPARE(lines(rig.control<QPlainTextEdit>("txtDisplayIndex")),
             (QStringList{"1 : Meter ID 1",
                          "2 : Meter ID 2",
                          "3 : Date",
                          "4 : Time",
                          "5 : Modbus Slave Address",
                          "6 : Modbus BaudRate",
                          "7 : PT Ratio * CT Ratio",
                          "8 : PT Ratio",
                          "9 : CT Ratio",
                          "10 : Kt",
                          "12 : Modbus Stop Bi",
                          "101 : Vln_a",
                          "102 : Vln_b",
                          "103 : Vln_c",
                          "104 : Vln_avg",
                          "105 : Vll_ab",
                          "106 : Vll_bc",
                          "107 : Vll_ca",
                          "108 : Vll_avg",
                          "109 : I_a",
                          "110 : I_b",
                          "111 : I_c",
                          "112 : I_avg",
                          "113 : kW_a",
                          "114 : kW_b",
                          "115 : kW_c",
                          "116 : kW_total",
                          "117 : kvar_a",
                          "118 : kvar_b",
                          "119 : kvar_c",
                          "120 : kvar_total",
                          "121 : kVA_a",
                          "122 : kVA_b",
                          "123 : kVA_c",
                          "124 : kVA_total",
                          "125 : PF_a",
                          "126 : PF_b",
                          "127 : PF_c",
                          "128 : PF_avg",
                          "129 : PhaseAngle_V_a",
                          "130 : PhaseAngle_V_b",
                          "131 : PhaseAngle_V_c",
                          "132 : PhaseAngle_I_a",
                          "133 : PhaseAngle_I_b",
                          "134 : PhaseAngle_I_c",
                          "135 : kWh_deliver",
                          "136 : kWh_receiver",
                          "137 : kvarh_lagging",
                          "138 : kvarh_leading",
                          "139 : kVAh"}));
}

void TestMainFormStartup::startTexts() {
    MainFormRig rig;
    const auto text = [&](const char* name) { return rig.control<QLineEdit>(name)->text(); };
    QCOMPARE(text("Text_Max_int_num(0)"), QStringLiteral("100"));
    QCOMPARE(text("Text_Max_int_num(1)"), QStringLiteral("100"));
    QCOMPARE(text("Text_Valid_int_num(0)"), QStringLiteral("1"));
    // QString compares a null string equal to an empty one, so this passes for a box that was
    // cleared as well as for one never filled.
    QCOMPARE(text("Text_Valid_int_num(1)"), QString());
    QCOMPARE(text("txtPT1"), QStringLiteral("380"));
    QCOMPARE(text("txtPT2"), QStringLiteral("110"));
    QCOMPARE(text("txt_Online"), QString());
    QCOMPARE(rig.control<QPushButton>("On_Line")->text(), QStringLiteral("On Line"));
    QCOMPARE(kv::MainForm::backColor(rig.control("txt_Online")), QColor(255, 192, 192));
    QCOMPARE(rig.form->windowTitle(), QStringLiteral("Tarvix KV-4870 setting V1.0"));
    QCOMPARE(rig.form->size(), QSize(777, 549));

    // Every measurement box of both pages.
    QStringList measurementBoxes;
    // The loops collect 8 voltage boxes, 6 angle boxes, 5 × 4 = 20 result boxes, 25 energy boxes
    // and the frequency: 60 names in all.
    for (int i = 0; i < 4; ++i)
        measurementBoxes << QStringLiteral("txt_V_N(%1)").arg(i)
                         << QStringLiteral("txt_V_B(%1)").arg(i);
    for (int i = 0; i < 3; ++i)
        measurementBoxes << QStringLiteral("txt_V_Angle(%1)").arg(i)
                         << QStringLiteral("txt_I_Angle(%1)").arg(i);
    // The result columns are numbered 3 to 6, not from 0, so the typed arrays are indexed with the
    // same numbers further down.
    for (const char* column :
         {"txt_I_Result", "txt_W_Result", "txt_Var_Result", "txt_VA_Result", "txt_PF_Result"})
        for (int i = 3; i <= 6; ++i)
            measurementBoxes << QStringLiteral("%1(%2)").arg(QLatin1String(column)).arg(i);
    for (int i = 0; i < 25; ++i)
        measurementBoxes << QStringLiteral("txt_kWh(%1)").arg(i);
    measurementBoxes << QStringLiteral("txtFrequency");
    for (const QString& name : measurementBoxes) {
        const auto* box = rig.control<QLineEdit>(name);
        QVERIFY2(box, qPrintable(name));
        // The rig has not gone on line, so the boxes must still hold the text they start with.
        // They are read-only because they display values and take no entry.
        QCOMPARE(box->text(), QStringLiteral("8888888"));
        QVERIFY(box->isReadOnly());
    }
    // The pages' typed fields are the named controls.
    QCOMPARE(kv::MainFormInternals::totalKwh(*rig.form).txt_kWh[5],
             rig.control<QLineEdit>("txt_kWh(5)"));
    QCOMPARE(kv::MainFormInternals::realTime(*rig.form).txt_I_Result[3],
             rig.control<QLineEdit>("txt_I_Result(3)"));
    QCOMPARE(kv::MainFormInternals::lpSetting(*rig.form).Combo_G1_Setting[2],
             rig.control<QComboBox>("Combo_G1_Setting(2)"));
    // A control is found by its design name alone: no two widgets share a
    // name (Qt's own parts, a tab bar's scroll buttons say, aside).
    QHash<QString, int> named;
    // findChildren searches the whole tree, so controls on pages that are not showing are counted
    // too. Widgets without a name are left out, since they cannot be looked up by one.
    for (const QWidget* w : rig.form->findChildren<QWidget*>())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")) &&
            !qobject_cast<const QTabBar*>(w->parentWidget()))
            ++named[w->objectName()];
    // The map is walked after counting, so a failure reports the name that occurs more than once.
    for (auto n = named.cbegin(); n != named.cend(); ++n)
        QVERIFY2(n.value() == 1, qPrintable(n.key()));
    QVERIFY(rig.control<QWidget>("Label2(56)"));
}

// Enabled and shown are independent, and the four loops cover the four combinations. The control's
// name also serves as the row's name.
void TestMainFormStartup::controlStates_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("shown");
    // Cmd_CT_Ratio is among these disabled buttons, which is why the refused-entry test in
    // tst_message_boxes.cpp goes on line before it presses that one.
    for (const char* name :
         {"cmd_Test_Modbus", "Cmd_Modbus_BaudRate", "Comm_Change_StopBit", "Cmd_PT_Ratio",
          "Cmd_CT_Ratio", "Comm_ChangeWiring", "Comm_SetTime", "Command1", "Comm_change_VT",
          "Command5", "Command6", "Comm_LP_G1_Set", "Comm_LP_G2_Set", "Comm_Clr_G1_Data",
          "Comm_Clr_G2_Data", "txt_Wiring", "txt_Phasor", "Combo_LP_Read_Group_Sel1"})
        QTest::newRow(name) << name << false << true;
    for (const char* name : {"Cmd_Dis_MFGSerial", "Combo4", "Command11", "Command7"})
        QTest::newRow(name) << name << false << false;
    // Hiding a widget leaves its enabled flag alone, so these can be hidden and still report that
    // they are enabled.
    for (const char* name :
         {"Combo2", "Text10", "Text11", "Text12", "txtLPindex", "txtDisplayIndex"})
        QTest::newRow(name) << name << true << false;
    for (const char* name : {"On_Line", "Command8", "cmdDisplayindex", "cmdLPindexon",
                             "Combo_CommPort", "Combo_Modbus_add_sel"})
        QTest::newRow(name) << name << true << true;
}

void TestMainFormStartup::controlStates() {
    QFETCH(QString, name);
    QFETCH(bool, enabled);
    QFETCH(bool, shown);
    MainFormRig rig;
    const QWidget* w = rig.control(name);
    QVERIFY2(w, qPrintable(name));
    QCOMPARE(w->isEnabled(), enabled);
    // isVisible would be false for a control whose page or window is not showing. isHidden asks
    // about the control itself, so the answer does not depend on the current tab.
    QCOMPARE(!w->isHidden(), shown); // pages not on show hide their controls
}

void TestMainFormStartup::pagesAndTimers() {
    MainFormRig rig;
    const auto captions = [](const QTabWidget* tab) {
        QStringList out;
        for (int i = 0; i < tab->count(); ++i)
            out << tab->tabText(i);
        return out;
    };
    const auto* tab1 = rig.control<QTabWidget>("SSTab1");
    const auto* tab2 = rig.control<QTabWidget>("SSTab2");
    // The order counts as well as the wording, because pages are also selected by index: the
    // message box tests pick page 0 of SSTab1.
    QCOMPARE(captions(tab1), (QStringList{"Meter Settig", "LoadProfile setting",
                                          "LoadProfile basic data and Read", "Tab 3"}));
    QCOMPARE(captions(tab2), (QStringList{"Real time Data", "Total kWh"}));
    QCOMPARE(tab1->currentIndex(), 0);
    QCOMPARE(tab2->currentIndex(), 0);

    // The timers are found by object name, so renaming one breaks this lookup even if the program
    // still runs.
    const auto* poll = rig.form->findChild<QTimer*>("Timer1Sec");
    const auto* download = rig.form->findChild<QTimer*>("Timer_RS_Lpf");
    QVERIFY(poll && download);
    QCOMPARE(poll->interval(), 201);
    QCOMPARE(download->interval(), 11);
    // The intervals, in milliseconds, are set from the start, but neither timer may tick before
    // something starts it.
    QVERIFY(!poll->isActive());
    QVERIFY(!download->isActive());
    // Read and Save shows its own background from the start: the button shadow.
    QCOMPARE(kv::MainForm::backColor(control<QPushButton>(*rig.form, "Command8")),
             rig.form->palette().color(QPalette::Dark));

    // Pick-only lists refuse typed text; the editable ones take it.
    for (const char* name : {"Combo_CommPort", "Combo_BaudRate_Sel", "Combo_StopBit",
                             "Combo_SetWiring", "Combo_LP_Read_Group_Sel"})
        QVERIFY2(!rig.control<QComboBox>(name)->isEditable(), name);
    for (const char* name : {"Combo_Modbus_add_sel", "Combo_Modbus_add", "Combo_PT_Ratio",
                             "Combo_CT_Ratio", "Combo_LP_Start_No", "Combo_LP_Stop_No"})
        QVERIFY2(rig.control<QComboBox>(name)->isEditable(), name);
}

void TestMainFormStartup::captionsFitTheirControls() {
    MainFormRig rig;
    // Counts the labels and buttons measured, so that the test cannot pass by skipping nearly
    // everything.
    int checked = 0;
    for (const QLabel* l : rig.form->findChildren<QLabel*>()) {
        // Three kinds of label are passed over: wrapping ones, ones with a line break, and ones
        // tall enough for two lines. With a font 16 pixels high, that last limit is 32 pixels.
        if (l->wordWrap() || l->text().contains(u'\n') ||
            l->height() >= 2 * l->fontMetrics().height())
            continue;
        ++checked;
        QVERIFY2(l->fontMetrics().horizontalAdvance(l->text()) <= l->width(),
                 qPrintable(l->objectName() + QStringLiteral(": ") + l->text()));
    }
    for (const QPushButton* b : rig.form->findChildren<QPushButton*>()) {
        // The class is asked for by its meta-object name, so the full name with its namespace must
        // match; a renamed class would be measured like an ordinary button.
        if (b->inherits("kv::WrappingButton")) continue; // wraps its caption itself
        ++checked;
        // Eight pixels are kept free for the button's edges: a button 80 pixels wide may hold a
        // caption of up to 72.
        QVERIFY2(b->fontMetrics().horizontalAdvance(b->text()) <= b->width() - 8,
                 qPrintable(b->objectName() + QStringLiteral(": ") + b->text()));
    }
    QVERIFY(checked > 50);
}

QTEST_MAIN(TestMainFormStartup)
#include "tst_main_form_startup.moc"

// The start-up sequence of the window. Its order matters: selecting an entry
// fires the list's selection event at once, and some of those configure the
// serial port, the slave address and the load-profile lists.
#include "meter/meter_code_texts.h"
#include "settings/setting_lists.h"
#include "ui/lockable_combo_box.h"
#include "ui/main_form.h"
#include "ui/picking_combo_box.h"
#include "ui/window_lists.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

namespace kv {

namespace {

void fillAndSelect(QComboBox* list, const QStringList& entries, int position) {
    MainForm::fillList(list, entries);
    list->setCurrentIndex(position);
}

const QStringList kStopBits{QStringLiteral("1"), QStringLiteral("2")};
const QStringList kGroups{QStringLiteral("1"), QStringLiteral("2")};
template <std::size_t N> QStringList texts(const std::array<int, N>& numbers) {
    QStringList out;
    for (int n : numbers)
        out << QString::number(n);
    return out;
}

// Default item code of each channel (entry n is code n + 1).
constexpr int kG1ChannelDefaults[12] = {1, 2, 3, 4, 5, 7, 9, 11, 6, 8, 10, 12};
constexpr int kG2ChannelDefaults[8] = {6, 12, 13, 14, 1, 2, 3, 4};

} // namespace

void MainForm::Form_Load() {
    Timer1Sec->stop();
    Timer_RS_Lpf->stop();
    Is_On_Line = false;

    fillAndSelect(meterSetting_.Combo_Modbus_BaudRate, texts(kBaudRates), 1);
    fillAndSelect(top_.Combo_CommPort, numberTexts(1, 16), 2); // CommPort = 3

    const QStringList addresses = numberTexts(1, 247);
    fillList(meterSetting_.Combo_Modbus_add, addresses);
    fillList(top_.Combo_Modbus_add_sel, addresses);
    top_.Combo_Modbus_add_sel->setCurrentIndex(14); // Meter_Address = 15
    meterSetting_.Combo_Modbus_add->setCurrentIndex(14);

    // The stop-bit list is still empty: the port gets "19200,n,8," for now.
    fillAndSelect(top_.Combo_BaudRate_Sel, texts(kBaudRates), 1);

    const QStringList channelItems = numberTexts(1, 14);
    fillAndSelect(lpSetting_.Combo_G1_Setting[0], numberTexts(1, 12), 7);
    fillAndSelect(lpSetting_.Combo_G1_Setting[1], texts(kLpIntervalMinutes), 3);
    for (int ch = 0; ch < 12; ++ch)
        fillAndSelect(lpSetting_.Combo_G1_Setting[ch + 2], channelItems,
                      kG1ChannelDefaults[ch] - 1);
    fillAndSelect(lpSetting_.Combo_G2_Setting[0], numberTexts(1, 8), 3);
    fillAndSelect(lpSetting_.Combo_G2_Setting[1], texts(kLpIntervalMinutes), 3);
    for (int ch = 0; ch < 8; ++ch)
        fillAndSelect(lpSetting_.Combo_G2_Setting[ch + 2], channelItems,
                      kG2ChannelDefaults[ch] - 1);

    fillList(lpRead_.Combo_LP_Read_Group_Sel, kGroups); // selected below
    fillAndSelect(meterSetting_.Combo_Display_Item_sel, displayItemCodes(), 1);
    fillAndSelect(
        meterSetting_.Combo_PT_Ratio,
        {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("10")}, 0);
    fillAndSelect(
        meterSetting_.Combo_CT_Ratio,
        {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("100"), QStringLiteral("200")},
        0);
    fillAndSelect(lpInternal_.Combo4, numberTexts(1, 240), 0);
    fillAndSelect(meterSetting_.Combo1, numberTexts(3, 15), 0);
    fillAndSelect(meterSetting_.Combo_Display_Ser_sel, numberTexts(1, 50), 0);

    fillList(lpRead_.Combo_LP_Start_No, {QStringLiteral("1")});
    fillList(lpRead_.Combo_LP_Stop_No, {QStringLiteral("1")});
    lpRead_.Combo_LP_Read_Group_Sel->setCurrentIndex(0);
    lpRead_.Combo_LP_Start_No->setCurrentIndex(0);
    lpRead_.Combo_LP_Stop_No->setCurrentIndex(0);

    fillAndSelect(lpInternal_.Combo_LP_Read_Group_Sel1, kGroups, 0); // rebuilds Combo4 and Combo2

    lpRead_.Text_Max_int_num[0]->setText(QStringLiteral("100"));
    lpRead_.Text_Max_int_num[1]->setText(QStringLiteral("100"));

    flags = PendingFlags{}; // the download starts idle: nothing armed, no step running

    fillAndSelect(meterSetting_.Combo_SetStopBit, kStopBits, 0);
    fillAndSelect(top_.Combo_StopBit, kStopBits, 0); // completes the port settings
    fillAndSelect(meterSetting_.Combo_SetWiring, wiringSettingTexts(), 0);

    Display_Item_Refresh = true;
    txtLPindex->setPlainText(linesText(loadProfileItemLines()));
    txtDisplayIndex->setPlainText(txtDisplayIndex->toPlainText() + linesText(displayItemLines()));
    LP_Listed_Count = 1;
}

} // namespace kv

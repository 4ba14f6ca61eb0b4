// The two timer ticks, and the poll pass's view of the window: what it shows
// and which writer serves each pending command.
#include "settings/setting_values.h"
#include "settings/writers.h"
#include "ui/box_text.h"
#include "ui/lockable_combo_box.h"
#include "ui/main_form.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

namespace kv {

void MainForm::Timer1Sec_Timer() {
    poll_.tick();
}

void MainForm::Timer_RS_Lpf_Timer() {
    lpDownload_.Timer_RS_Lpf_Timer();
}

void MainForm::setOnlineText(const QString& text) {
    showText(top_.txt_Online, text);
}

void MainForm::showFrequency(const QString& text) {
    showText(realTime_.txtFrequency, text);
}

// Every text of the status line passes here: the link's, the poll pass's,
// the list check's and the download's.
void MainForm::setText6(const QString& text) {
    setText6As(text, MessageKind::Link);
}

void MainForm::showRatios(const QString& ptRatio, const QString& ctRatio) {
    showText(top_.txt_PTRatio, ptRatio);
    showText(top_.txt_CTRatio, ctRatio);
}

void MainForm::showPtRatio2(const QString& text) {
    showText(top_.txtPTRatio2, text);
}

bool MainForm::pollingEnabled() const {
    return Timer1Sec->isActive();
}

void MainForm::scheduleNextPass() {
    // The pass took longer than the timer's interval: the next one starts as
    // soon as the event loop is back, and the regular tick counts from now.
    Timer1Sec->start();
    QTimer::singleShot(0, this, [this] { poll_.tick(); });
}

void MainForm::runWriter(PendingCommand command) {
    switch (command) {
    case PendingCommand::SetTime:
        return Write_SetTime();
    case PendingCommand::Modbus_Add:
        return Write_Modbus_Add();
    case PendingCommand::Modbus_BaudRate:
        return Write_Modbus_BaudRate();
    case PendingCommand::Change_StopBit:
        return Write_Change_StopBit();
    case PendingCommand::CT_Ratio:
        return Write_CT_Ratio();
    case PendingCommand::PT_Ratio:
        return Write_PT_Ratio();
    case PendingCommand::Dis_MFGSerial:
        return Write_Dis_MFGSerial();
    case PendingCommand::Scroll_Time:
        return Write_Scroll_Time();
    case PendingCommand::Display_Item:
        return Write_Display_Item();
    case PendingCommand::LP_G1_Set:
        return Write_LP_G1_Set();
    case PendingCommand::LP_G2_Set:
        return Write_LP_G2_Set();
    case PendingCommand::Clr_G1_Data:
        return Write_Clr_G1_Data();
    case PendingCommand::Clr_G2_Data:
        return Write_Clr_G2_Data();
    case PendingCommand::Clr_kWh:
        return Write_Clr_kWh();
    case PendingCommand::ChangeWiring:
        return Write_ChangeWiring();
    case PendingCommand::change_VT:
        return Write_change_VT();
    }
}

void MainForm::Write_SetTime() {
    kv::Write_SetTime(link_, Meter_Address, now_());
}

void MainForm::Write_Modbus_Add() {
    const std::optional<std::uint16_t> sent =
        kv::Write_Modbus_Add(link_, Meter_Address, meterSetting_.Combo_Modbus_add->currentText());
    if (!sent) return;
    // Whatever the write's outcome, the tool follows the meter to its new address.
    const bool picked =
        meterSetting_.Combo_Modbus_add->currentIndex() >= 0 &&
        meterSetting_.Combo_Modbus_add->itemText(meterSetting_.Combo_Modbus_add->currentIndex()) ==
            meterSetting_.Combo_Modbus_add->currentText();
    QStringList present;
    for (int i = 0; i < top_.Combo_Modbus_add_sel->count(); ++i)
        present << top_.Combo_Modbus_add_sel->itemText(i);
    const AddressSelection next = addressFollowUp(
        *sent, picked ? meterSetting_.Combo_Modbus_add->currentIndex() : -1, present);
    if (!next.append.isEmpty()) top_.Combo_Modbus_add_sel->addItem(next.append);
    if (next.select < 0) return;
    if (top_.Combo_Modbus_add_sel->currentIndex() == next.select) {
        // Already selected (the box may show typed text): apply the entry itself.
        top_.Combo_Modbus_add_sel->setEditText(top_.Combo_Modbus_add_sel->itemText(next.select));
        Combo_Modbus_add_sel_Click();
    } else {
        top_.Combo_Modbus_add_sel->setCurrentIndex(next.select);
    }
}

void MainForm::Write_Modbus_BaudRate() {
    kv::Write_Modbus_BaudRate(link_, Meter_Address,
                              meterSetting_.Combo_Modbus_BaudRate->currentIndex());
    // The request went at the old speed; the port now follows the meter.
    top_.Combo_BaudRate_Sel->setCurrentIndex(meterSetting_.Combo_Modbus_BaudRate->currentIndex());
}

void MainForm::Write_Change_StopBit() {
    kv::Write_Change_StopBit(link_, Meter_Address, meterSetting_.Combo_SetStopBit->currentIndex());
    top_.Combo_StopBit->setCurrentIndex(meterSetting_.Combo_SetStopBit->currentIndex());
}

void MainForm::Write_CT_Ratio() {
    kv::Write_CT_Ratio(link_, Meter_Address, meterSetting_.Combo_CT_Ratio->currentText());
}

void MainForm::Write_PT_Ratio() {
    kv::Write_PT_Ratio(link_, Meter_Address, meterSetting_.Combo_PT_Ratio->currentText());
}

void MainForm::Write_Dis_MFGSerial() {
    kv::Write_Dis_MFGSerial(link_, Meter_Address);
}

void MainForm::Write_Scroll_Time() {
    kv::Write_Scroll_Time(link_, Meter_Address, meterSetting_.Combo1->currentIndex());
}

void MainForm::Write_Display_Item() {
    kv::Write_Display_Item(link_, Meter_Address,
                           meterSetting_.Combo_Display_Item_sel->currentText(),
                           meterSetting_.Combo_Display_Ser_sel->currentIndex());
}

QStringList MainForm::texts(const QComboBox* const* lists, int count) {
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << lists[i]->currentText();
    return out;
}

void MainForm::Write_LP_G1_Set() {
    kv::Write_LP_G1_Set(
        link_, Meter_Address,
        texts(lpSetting_.Combo_G1_Setting.data(), int(lpSetting_.Combo_G1_Setting.size())));
}

void MainForm::Write_LP_G2_Set() {
    kv::Write_LP_G2_Set(
        link_, Meter_Address,
        texts(lpSetting_.Combo_G2_Setting.data(), int(lpSetting_.Combo_G2_Setting.size())));
}

void MainForm::Write_Clr_G1_Data() {
    kv::Write_Clr_G1_Data(link_, Meter_Address);
}

void MainForm::Write_Clr_G2_Data() {
    kv::Write_Clr_G2_Data(link_, Meter_Address);
}

void MainForm::Write_Clr_kWh() {
    kv::Write_Clr_kWh(link_, Meter_Address);
}

void MainForm::Write_ChangeWiring() {
    kv::Write_ChangeWiring(link_, Meter_Address, meterSetting_.Combo_SetWiring->currentIndex());
}

void MainForm::Write_change_VT() {
    kv::Write_change_VT(link_, Meter_Address, meterSetting_.txtPT1->text(),
                        meterSetting_.txtPT2->text());
}

} // namespace kv

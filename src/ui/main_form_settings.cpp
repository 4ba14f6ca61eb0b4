// The setting, clear and group buttons: each press checks its input and raises
// its pending flag; the poll pass sends the command.
#include "settings/input_checks.h"
#include "settings/setting_values.h"
#include "ui/main_form.h"
#include "ui/message_presenter.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace kv {

// Connects the buttons to handlers that do no more than set a bool in flags, so a press never
// waits for the meter. runWriter reads the controls again when the poll pass reaches the command,
// which means an edit made between press and pass is what gets sent. Presses that clear data, and
// group changes that need it, go through confirmThenRaise first. A flag holds a single request:
// pressing again before it is served adds nothing.
void MainForm::connectSettingHandlers() {
    const auto onPress = [this](QPushButton* button, void (MainForm::*handler)()) {
        connect(button, &QPushButton::clicked, this, handler);
    };
    onPress(meterSetting_.Comm_SetTime, &MainForm::Comm_SetTime_Click);
    onPress(meterSetting_.cmd_Test_Modbus, &MainForm::cmd_Test_Modbus_Click);
    onPress(meterSetting_.Cmd_Modbus_BaudRate, &MainForm::Cmd_Modbus_BaudRate_Click);
    onPress(meterSetting_.Comm_Change_StopBit, &MainForm::Comm_Change_StopBit_Click);
    onPress(meterSetting_.Cmd_CT_Ratio, &MainForm::Cmd_CT_Ratio_Click);
    onPress(meterSetting_.Cmd_PT_Ratio, &MainForm::Cmd_PT_Ratio_Click);
    onPress(meterSetting_.Cmd_Dis_MFGSerial, &MainForm::Cmd_Dis_MFGSerial_Click);
    onPress(meterSetting_.Command6, &MainForm::Command6_Click);
    onPress(meterSetting_.Command5, &MainForm::Command5_Click);
    onPress(meterSetting_.Comm_ChangeWiring, &MainForm::Comm_ChangeWiring_Click);
    onPress(meterSetting_.Comm_change_VT, &MainForm::Comm_change_VT_Click);
    onPress(meterSetting_.Command1, &MainForm::Command1_Click);
    onPress(lpRead_.Comm_Clr_G1_Data, &MainForm::Comm_Clr_G1_Data_Click);
    onPress(lpRead_.Comm_Clr_G2_Data, &MainForm::Comm_Clr_G2_Data_Click);
    onPress(lpSetting_.Comm_LP_G1_Set, &MainForm::Comm_LP_G1_Set_Click);
    onPress(lpSetting_.Comm_LP_G2_Set, &MainForm::Comm_LP_G2_Set_Click);
    onFocusLost(meterSetting_.Combo_CT_Ratio, &MainForm::Combo_CT_Ratio_Validate);
    onFocusLost(meterSetting_.Combo_PT_Ratio, &MainForm::Combo_PT_Ratio_Validate);
}

// pendingFlag gives a pointer to a member of the flags struct, so one line serves any command.
// Lowering a flag that is already down does no harm.
void MainForm::withdraw(PendingCommand command) {
    flags.*pendingFlag(command) = false;
}

// Skips the questions and input checks of the click handlers, so the caller must have dealt with
// them.
void MainForm::raiseConfirmed(PendingCommand command) {
    flags.*pendingFlag(command) = true;
}

// No time is captured at the press; settingInputs takes the clock at sending for the entries that
// ask for it.
void MainForm::Comm_SetTime_Click() {
    flags.Flag_SetTime = true;
}

void MainForm::cmd_Test_Modbus_Click() {
    // An empty box is ignored without a message. Combo_Modbus_add_Validate empties the box after a
    // rejected address, and has shown the reason by then.
    if (!meterSetting_.Combo_Modbus_add->currentText().isEmpty()) flags.Flag_Modbus_Add = true;
}

void MainForm::Cmd_Modbus_BaudRate_Click() {
    flags.Flag_Modbus_BaudRate = true;
}

void MainForm::Comm_Change_StopBit_Click() {
    flags.Flag_Change_StopBit = true;
}

void MainForm::Cmd_CT_Ratio_Click() {
    // Testing for an empty text is enough here because Combo_CT_Ratio_Validate blanks a rejected
    // ratio when the box loses focus.
    if (!meterSetting_.Combo_CT_Ratio->currentText().isEmpty()) flags.Flag_CT_Ratio = true;
}

void MainForm::Cmd_PT_Ratio_Click() {
    if (!meterSetting_.Combo_PT_Ratio->currentText().isEmpty()) flags.Flag_PT_Ratio = true;
}

void MainForm::Cmd_Dis_MFGSerial_Click() {
    flags.Flag_Dis_MFGSerial = true;
}

void MainForm::Command6_Click() {
    flags.Flag_Scroll_Time = true;
}

void MainForm::Command5_Click() {
    flags.Flag_Display_Item = true;
}

void MainForm::Comm_ChangeWiring_Click() {
    flags.Flag_ChangeWiring = true;
}

void MainForm::Comm_change_VT_Click() {
    // With either half of the ratio missing the press does nothing and says nothing.
    if (meterSetting_.txtPT1->text().isEmpty() || meterSetting_.txtPT2->text().isEmpty()) return;
    // A ratio that is no number, or a secondary of 0, never reaches the meter.
    const CheckResult<double> ratio =
        checkPtRatio2(meterSetting_.txtPT1->text(), meterSetting_.txtPT2->text());
    // A refusal leaves the flag as it was, so a request raised by an earlier press stays pending.
    if (!ratio.accepted) {
        messages_.error(this, ratio.message);
        return;
    }
    // The checked ratio is not stored; the two boxes are read again for the write.
    flags.Flag_change_VT = true;
}

void MainForm::Combo_CT_Ratio_Validate() {
    const CheckResult<std::uint16_t> check =
        checkCtRatio(meterSetting_.Combo_CT_Ratio->currentText());
    // Blanking the box makes the next press of Cmd_CT_Ratio a no-op until a new ratio is entered.
    if (!check.accepted) {
        messages_.error(this, check.message);
        meterSetting_.Combo_CT_Ratio->setEditText(QString());
    }
}

void MainForm::Combo_PT_Ratio_Validate() {
    const CheckResult<std::uint16_t> check =
        checkPtRatio(meterSetting_.Combo_PT_Ratio->currentText());
    // Same rule as for the CT ratio: the emptied box is what holds back Cmd_PT_Ratio_Click.
    if (!check.accepted) {
        messages_.error(this, check.message);
        meterSetting_.Combo_PT_Ratio->setEditText(QString());
    }
}

// The callback keeps a reference to the flag, so the flag must outlive the question. The callers
// pass members of flags, which live as long as the form; a local bool would not do.
void MainForm::confirmThenRaise(const QString& question, bool& flag) {
    // The flag is raised when the answer comes; the pass after it sends the
    // command (the one under way, when it has not reached the command yet).
    messages_.confirm(this, question, [&flag](bool yes) {
        // A "no" does not lower a flag that an earlier answer raised.
        if (yes) flag = true;
    });
}

void MainForm::Command1_Click() {
    confirmThenRaise(kClearKwhQuestion, flags.Flag_Clr_kWh);
}

void MainForm::Comm_Clr_G1_Data_Click() {
    confirmThenRaise(kClearGroup1Question, flags.Flag_Clr_G1_Data);
}

void MainForm::Comm_Clr_G2_Data_Click() {
    confirmThenRaise(kClearGroup2Question, flags.Flag_Clr_G2_Data);
}

// The group counts from 0, so group 1 passes 0 and group 2 passes 1. The decision uses the counter
// chosen in the list and the one shown for that group on the read side.
void MainForm::groupSettingPress(QComboBox* counter, int group, bool& flag) {
    // A new data counter makes the meter delete the group's recorded data.
    if (groupSettingNeedsConfirmation(
            counter->currentText(),
            lpRead_.Text_LP_Data_Counter[static_cast<std::size_t>(group)]->text()))
        confirmThenRaise(kDeleteLoadProfileQuestion, flag);
    else
        flag = true;
}

void MainForm::Comm_LP_G1_Set_Click() {
    // Entry 0 of the setting lists is the data counter; entry 1 is the interval and the channels
    // follow from entry 2.
    groupSettingPress(lpSetting_.Combo_G1_Setting[0], 0, flags.Flag_LP_G1_Set);
}

void MainForm::Comm_LP_G2_Set_Click() {
    groupSettingPress(lpSetting_.Combo_G2_Setting[0], 1, flags.Flag_LP_G2_Set);
}

} // namespace kv

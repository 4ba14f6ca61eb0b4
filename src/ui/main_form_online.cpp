// Port lists, the slave address and going on line and off line.
#include "modbus/port_names.h"
#include "settings/input_checks.h"
#include "ui/lockable_combo_box.h"
#include "ui/main_form.h"
#include "ui/message_presenter.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace kv {

// Turns the picks in the window's top lists into a port number, a line settings text and
// Meter_Address, and switches the window between its two states. Code that picks an entry itself
// goes through selectEntry, so the same handlers run as for a user's pick. switchOnLine toggles on
// Is_On_Line: it opens or closes the port, and any port failure ends in Go_Off_Line followed by a
// message. Go_Off_Line leaves the port itself alone, so opening and closing stay with
// switchOnLine.
void MainForm::Combo_CommPort_Click() {
    // The index is -1 while nothing is selected. Otherwise index 0 is port 1, so the start-up pick
    // of index 2 gives port 3.
    if (top_.Combo_CommPort->currentIndex() >= 0)
        port_.setCommPort(top_.Combo_CommPort->currentIndex() + 1);
}

void MainForm::Combo_BaudRate_Sel_Click() {
    // Speed and stop bits travel in one text, so a change of either list rebuilds it from both:
    // 19200 and 1 give "19200,n,8,1".
    port_.setSettings(lineSettingsText(top_.Combo_BaudRate_Sel->currentText(),
                                       top_.Combo_StopBit->currentText()));
}

void MainForm::Combo_StopBit_Click() {
    Combo_BaudRate_Sel_Click();
}

void MainForm::Combo_Modbus_add_sel_Click() {
    const int position = top_.Combo_Modbus_add_sel->currentIndex();
    // A typed text that is no entry has no position here; it reaches Meter_Address through
    // Combo_Modbus_add_sel_Validate instead.
    if (position >= 0)
        Meter_Address =
            static_cast<std::uint16_t>(top_.Combo_Modbus_add_sel->itemText(position).toInt());
}

std::optional<int> MainForm::checkAddressBox(QComboBox* box) {
    const CheckResult<std::uint16_t> check = checkModbusAddress(box->currentText());
    if (!check.accepted) {
        messages_.error(this, check.message);
        // The emptied box then stops the next step: On_Line_Click refuses an empty address, and
        // cmd_Test_Modbus_Click ignores one.
        box->setEditText(QString());
        return std::nullopt;
    }
    return check.value;
}

// Returns false when the text is not in the list and cannot be typed either. True means that a
// handler was run, not that it accepted the text: a typed address may still be rejected and
// cleared.
bool MainForm::selectEntry(QComboBox* list, const QString& text, void (MainForm::*picked)(),
                           void (MainForm::*typed)()) {
    const int index = list->findText(text);
    if (index < 0) {
        if (!typed || !list->isEditable()) return false;
        list->setEditText(text);
        (this->*typed)();
        return true;
    }
    // Setting the index a list already has fires no event, so that case is left to the direct call
    // below.
    if (list->currentIndex() != index) {
        list->setCurrentIndex(index); // its handler runs from the selection event
        return true;
    }
    // The user may have typed over the entry without changing the index; its text is put back
    // before the handler reads the box.
    if (list->isEditable()) list->setEditText(list->itemText(index));
    (this->*picked)();
    return true;
}

bool MainForm::selectLine(int port, int baud, int stopBits) {
    const QString portText = QString::number(port);
    const QString baudText = QString::number(baud);
    const QString stopText = QString::number(stopBits);
    // The three texts are looked up before the first list is touched, so a refusal leaves the
    // current line settings whole.
    if (Is_On_Line || top_.Combo_CommPort->findText(portText) < 0 ||
        top_.Combo_BaudRate_Sel->findText(baudText) < 0 ||
        top_.Combo_StopBit->findText(stopText) < 0)
        return false;
    selectEntry(top_.Combo_CommPort, portText, &MainForm::Combo_CommPort_Click);
    selectEntry(top_.Combo_BaudRate_Sel, baudText, &MainForm::Combo_BaudRate_Sel_Click);
    selectEntry(top_.Combo_StopBit, stopText, &MainForm::Combo_StopBit_Click);
    return true;
}

void MainForm::selectAddress(int address) {
    selectEntry(top_.Combo_Modbus_add_sel, QString::number(address),
                &MainForm::Combo_Modbus_add_sel_Click, &MainForm::Combo_Modbus_add_sel_Validate);
}

// Gives 0 when no port is selected.
int MainForm::selectedPort() const {
    return top_.Combo_CommPort->currentIndex() + 1;
}

// A rejected text empties the box but leaves Meter_Address at its last accepted value.
void MainForm::Combo_Modbus_add_sel_Validate() {
    if (const std::optional<int> value = checkAddressBox(top_.Combo_Modbus_add_sel))
        Meter_Address = static_cast<std::uint16_t>(*value);
}

void MainForm::Combo_Modbus_add_Validate() {
    checkAddressBox(meterSetting_.Combo_Modbus_add); // the address command reads the box itself
}

void MainForm::On_Line_Click() {
    if (top_.Combo_Modbus_add_sel->currentText().isEmpty()) {
        messages_.error(this, QStringLiteral("No Address！"));
        return;
    }
    switchOnLine();
}

// The test of Is_On_Line is needed because switchOnLine is a toggle: called off line, it would
// open the port.
void MainForm::giveUp() {
    // The address box is not asked: with it empty the press would only say
    // "No Address！" and leave every later pass to wait out its attempts.
    if (Is_On_Line) switchOnLine();
}

void MainForm::switchOnLine() {
    // Off line first: while the box is up the window says what is true.
    const auto portError = [this] {
        // The error text is fetched before Go_Off_Line resets the link and emits its signal, so
        // nothing done there can change it.
        const QString why = port_.openError();
        Go_Off_Line();
        messages_.error(this, QStringLiteral("Comm Port Error！"), why);
    };

    if (Is_On_Line) {
        // A failed close still takes the window off line, with the message on top.
        if (!port_.setPortOpen(false)) return portError();
        Go_Off_Line();
        return;
    }

    // Flag and caption change before the port is tried; on failure portError has Go_Off_Line set
    // both back.
    Is_On_Line = true;
    top_.On_Line->setText(QStringLiteral("OFF Line"));
    if (port_.portOpen() && !port_.setPortOpen(false)) return portError();
    if (!port_.setPortOpen(true)) return portError();
    top_.txt_Online->setText(QStringLiteral("On Line"));
    // The link is reset before the timer starts, so the first tick finds it fresh.
    link_.resetPort();
    Timer1Sec->start();
    top_.Combo_CommPort->setLocked(true);
    top_.Combo_BaudRate_Sel->setLocked(true);
    setBackColor(top_.txt_Online, kOnLineColor);
    setOnLineControlsEnabled(true);
}

void MainForm::Go_Off_Line() {
    Is_On_Line = false;
    top_.On_Line->setText(QStringLiteral("On Line"));
    top_.txt_Online->setText(QStringLiteral("Off Line"));
    link_.resetPort();
    Timer1Sec->stop();
    // The resume colour is considered only if the download timer was still running at this moment.
    if (Timer_RS_Lpf->isActive()) {
        Timer_RS_Lpf->stop();
        // A download with intervals left can be resumed: Command8 says so.
        if (lpDownload_.state().stoppedWithIntervalsLeft())
            setButtonBackColor(lpRead_.Command8, kResumeColor);
    }
    top_.Combo_CommPort->setLocked(false);
    top_.Combo_BaudRate_Sel->setLocked(false);
    top_.Combo_Modbus_add_sel->setLocked(false);
    setBackColor(top_.txt_Online, kOffLineColor);
    setOnLineControlsEnabled(false);
    // Command11 is not in the shared list below, so going on line does not enable it again.
    lpInternal_.Command11->setEnabled(false);
    // Emitted last, so that receivers find the flag, timers and controls already in their off-line
    // state.
    emit wentOffLine();
}

// One list serves both directions, so a control added here is enabled on line and disabled off
// line together with the rest.
void MainForm::setOnLineControlsEnabled(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{meterSetting_.cmd_Test_Modbus,
                                                      meterSetting_.Cmd_Modbus_BaudRate,
                                                      meterSetting_.Cmd_PT_Ratio,
                                                      meterSetting_.Cmd_CT_Ratio,
                                                      meterSetting_.Command5,
                                                      meterSetting_.Command6,
                                                      meterSetting_.Comm_SetTime,
                                                      meterSetting_.Cmd_Dis_MFGSerial,
                                                      lpRead_.Command8,
                                                      lpInternal_.Command7,
                                                      lpSetting_.Comm_LP_G1_Set,
                                                      lpSetting_.Comm_LP_G2_Set,
                                                      lpRead_.Comm_Clr_G1_Data,
                                                      lpRead_.Comm_Clr_G2_Data,
                                                      meterSetting_.Command1,
                                                      meterSetting_.Comm_Change_StopBit,
                                                      meterSetting_.Comm_ChangeWiring,
                                                      meterSetting_.Comm_change_VT,
                                                      lpInternal_.Combo_LP_Read_Group_Sel1,
                                                      lpInternal_.Combo4})
        w->setEnabled(enabled);
}

} // namespace kv

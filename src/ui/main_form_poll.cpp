// The two timer ticks, and the poll pass's view of the window: what it shows
// and how a pending command is sent.
#include "settings/pending_command_texts.h"
#include "settings/setting_commands.h"
#include "ui/box_text.h"
#include "ui/design_control.h"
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

// The pass came to a raised flag: the command's entry says which controls to
// read, how to encode them and what follows the write.
void MainForm::runWriter(PendingCommand command) {
    const SettingCommand& entry = settingCommand(command);
    const SettingInputs inputs = settingInputs(entry);
    const std::optional<SettingWrite> write = settingWrite(entry, inputs);
    if (write) sendSettingWrite(link_, Meter_Address, *write);
    // A write refused with an exception reply gave up like a silent one: the
    // line names the command and the meter's code after the give-up text.
    if (write && !link_.Comm_OK && link_.exceptionCode() >= 0)
        setText6As(ModbusLink::giveUpText() + u' ' +
                       refusedCommandText(command, Meter_Address, link_.exceptionCode()),
                   MessageKind::Link);
    followUp(lineFollow(entry, inputs, write));
}

SettingInputs MainForm::settingInputs(const SettingCommand& command) {
    SettingInputs in;
    if (command.readsClock) in.now = now_();
    for (const QString& name : inputControlNames(command)) {
        const auto* widget = designControl<QWidget>(*this, name);
        InputValue value;
        if (const auto* list = qobject_cast<const QComboBox*>(widget)) {
            value.text = list->currentText();
            value.index = list->currentIndex();
        } else if (const auto* box = qobject_cast<const QLineEdit*>(widget)) {
            value.text = box->text();
        }
        in.values.push_back(value);
    }
    return in;
}

std::optional<QString> MainForm::showInputs(const SettingCommand& command,
                                            const SettingInputs& inputs) {
    const QStringList names = inputControlNames(command);
    for (qsizetype i = 0; i < names.size(); ++i) {
        auto* widget = designControl<QWidget>(*this, names[i]);
        const InputValue& value = inputs.values.at(std::size_t(i));
        if (auto* box = qobject_cast<QLineEdit*>(widget)) {
            box->setText(value.text);
            continue;
        }
        auto* list = qobject_cast<QComboBox*>(widget);
        const int at = value.index >= 0 ? value.index : list->findText(value.text);
        if (at >= 0 && at < list->count())
            list->setCurrentIndex(at);
        else if (value.index < 0 && list->isEditable())
            list->setEditText(value.text);
        else
            return names[i];
    }
    return std::nullopt;
}

void MainForm::followUp(const LineFollow& next) {
    if (next.address) followAddress(*next.address);
    if (next.baudIndex) top_.Combo_BaudRate_Sel->setCurrentIndex(*next.baudIndex);
    if (next.stopBitsIndex) top_.Combo_StopBit->setCurrentIndex(*next.stopBitsIndex);
}

// Whatever the address write's outcome, the tool follows the meter to its new
// address.
void MainForm::followAddress(std::uint16_t sent) {
    const bool picked =
        meterSetting_.Combo_Modbus_add->currentIndex() >= 0 &&
        meterSetting_.Combo_Modbus_add->itemText(meterSetting_.Combo_Modbus_add->currentIndex()) ==
            meterSetting_.Combo_Modbus_add->currentText();
    QStringList present;
    for (int i = 0; i < top_.Combo_Modbus_add_sel->count(); ++i)
        present << top_.Combo_Modbus_add_sel->itemText(i);
    const AddressSelection next = addressFollowUp(
        sent, picked ? meterSetting_.Combo_Modbus_add->currentIndex() : -1, present);
    if (!next.append.isEmpty()) top_.Combo_Modbus_add_sel->addItem(next.append);
    if (next.select >= 0)
        selectEntry(top_.Combo_Modbus_add_sel, top_.Combo_Modbus_add_sel->itemText(next.select),
                    &MainForm::Combo_Modbus_add_sel_Click);
}

} // namespace kv

#pragma once

#include "modbus/modbus_link.h"
#include "settings/pending_flags.h"
#include "settings/setting_values.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

namespace kv {

// The one function-16 request a setting command sends.
using SettingWrite = std::variant<RegisterWrite, ByteWrite>;

// A control of the window a command reads at write time, by its design name.
// `count` > 1 names the control array `name(0)` .. `name(count - 1)`.
struct InputControl {
    std::string_view name;
    int count = 1;
};

// What the window read when the pass came to the command: one value per
// input control (arrays expanded), in the order of the entry's `inputs`.
struct InputValue {
    QString text;   // the text shown (edit text of a list, text of a box)
    int index = -1; // the selected list position; -1 for none or for a box
};
struct SettingInputs {
    QDateTime now; // the PC's clock, for the commands that send the time
    std::vector<InputValue> values;
};

// A value for one input control by its design name ("Combo_CT_Ratio"; an
// element of an array "Combo_G1_Setting(3)"): how the console and a profile
// say what the window's controls would hold.
struct NamedInput {
    QString control;
    InputValue value;
};
using NamedInputs = QList<NamedInput>;

// What the sender does after the write, whatever the meter answered: it
// follows the meter to the line setting just written.
enum class FollowUp {
    None,
    Address,  // to the written address (only when the write went out)
    BaudRate, // the line's speed to the one chosen in the setting's list
    StopBits, // the line's stop bits likewise
};

// One setting command: the pending flag a press raises, the controls the
// write reads, the encoder that turns them into the request, and what
// follows it. `writer` is the command's name in the window's design; the
// operator's name for it is pendingCommandName().
struct SettingCommand {
    PendingCommand command;
    std::string_view writer;            // "Write_CT_Ratio"
    std::string_view button;            // the button whose press raises the flag
    std::array<InputControl, 2> inputs; // unused slots have an empty name
    bool readsClock;
    // nullopt: the inputs cannot be sent (refused text, nothing selected), so
    // nothing goes out and the link's `Comm_OK` stays as it was.
    std::optional<SettingWrite> (*encode)(const SettingInputs&);
    FollowUp followUp;

    bool PendingFlags::*flag() const { return pendingFlag(command); }
};

// Every setting command, in the order the poll pass serves their flags.
std::span<const SettingCommand> settingCommands();
const SettingCommand& settingCommand(PendingCommand command);

// The request `command` sends for `inputs`; nullopt when nothing may be sent.
// Inputs of another shape than the command's controls are a caller's fault:
// the program stops with the command's name, in every build.
std::optional<SettingWrite> settingWrite(const SettingCommand& command,
                                         const SettingInputs& inputs);

// The design names of the command's input controls, arrays expanded, in the
// order of SettingInputs::values.
QStringList inputControlNames(const SettingCommand& command);

// The command's inputs taken from `named` by control name (values for other
// controls are left); nullopt when one of its controls has no value. A
// command that reads no control has its inputs always.
std::optional<SettingInputs> inputsFrom(const SettingCommand& command, const NamedInputs& named,
                                        const QDateTime& now = {});

// Raises the flag of every command whose input controls all have a value in
// `named`; the commands that read no control are the caller's to raise.
void raiseNamed(PendingFlags& flags, const NamedInputs& named);

// `inputs` by their control names: what inputsFrom takes back.
NamedInputs namedInputs(const SettingCommand& command, const SettingInputs& inputs);

// Where the line goes after the command's write, whatever the meter answered:
// the written address (only when the write went out), or the position chosen
// in the setting's list of speeds ("9600" 0) or of stop bits ("1" 0).
struct LineFollow {
    std::optional<std::uint16_t> address;
    std::optional<int> baudIndex;
    std::optional<int> stopBitsIndex;
    bool operator==(const LineFollow&) const = default;
};
LineFollow lineFollow(const SettingCommand& command, const SettingInputs& inputs,
                      const std::optional<SettingWrite>& write);

// Sends `write` to the meter at `address` (a reference to `Meter_Address`).
void sendSettingWrite(ModbusLink& link, const std::uint16_t& address, const SettingWrite& write);

// The first register value of a register write: the new address of the
// address command, for its follow-up.
std::optional<std::uint16_t> firstRegisterValue(const std::optional<SettingWrite>& write);

} // namespace kv

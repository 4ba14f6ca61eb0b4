/*
 * Turns a setting command into one request by way of a table whose rows name the controls to read,
 * the encoder and the follow-up. Inputs come as SettingInputs, which inputsFrom() can build from
 * named values. settingWrite() checks their number and runs the row's encoder, sendSettingWrite()
 * puts the result on the link, and lineFollow() tells which line setting changes afterwards. The
 * order of the values ties the steps together: inputControlNames() defines it and the encoders
 * index by it.
 */
#include "settings/setting_commands.h"

#include <QStringList>
#include <algorithm>

namespace kv {

namespace {

using Inputs = SettingInputs;
using Result = std::optional<SettingWrite>;

// Lifts an encoder's own write type into the variant. A refusal stays nullopt, so it can't turn
// into an empty request.
template <class W> Result wrap(const std::optional<W>& w) {
    if (!w) return std::nullopt;
    return SettingWrite{*w};
}

// The group encoders work on texts alone, so the list positions are dropped here; the order of the
// controls becomes the order of the registers.
QStringList texts(const Inputs& in) {
    QStringList out;
    for (const InputValue& v : in.values)
        out << v.text;
    return out;
}

// An unused slot is known by its empty name, not by its count, which stays 1. Loops over `inputs`
// must test the name.
constexpr std::array<InputControl, 2> none{};
constexpr std::array<InputControl, 2> one(std::string_view name, int count = 1) {
    return {{{name, count}, {}}};
}
constexpr std::array<InputControl, 2> two(std::string_view a, std::string_view b) {
    return {{{a, 1}, {b, 1}}};
}

// In the order of kFlagServiceOrder (checked below).
constexpr std::array<SettingCommand, 16> kCommands{{
    {PendingCommand::SetTime, "Write_SetTime", "Comm_SetTime", none, true,
     [](const Inputs& in) { return wrap(setTimeWrite(in.now)); }, FollowUp::None},
    {PendingCommand::Modbus_Add, "Write_Modbus_Add", "cmd_Test_Modbus", one("Combo_Modbus_add"),
     false, [](const Inputs& in) { return wrap(modbusAddressWrite(in.values[0].text)); },
     FollowUp::Address},
    {PendingCommand::Modbus_BaudRate, "Write_Modbus_BaudRate", "Cmd_Modbus_BaudRate",
     one("Combo_Modbus_BaudRate"), false,
     [](const Inputs& in) { return wrap(baudRateWrite(in.values[0].index)); }, FollowUp::BaudRate},
    {PendingCommand::Change_StopBit, "Write_Change_StopBit", "Comm_Change_StopBit",
     one("Combo_SetStopBit"), false,
     [](const Inputs& in) { return wrap(stopBitWrite(in.values[0].index)); }, FollowUp::StopBits},
    {PendingCommand::CT_Ratio, "Write_CT_Ratio", "Cmd_CT_Ratio", one("Combo_CT_Ratio"), false,
     [](const Inputs& in) { return wrap(ctRatioWrite(in.values[0].text)); }, FollowUp::None},
    {PendingCommand::PT_Ratio, "Write_PT_Ratio", "Cmd_PT_Ratio", one("Combo_PT_Ratio"), false,
     [](const Inputs& in) { return wrap(ptRatioWrite(in.values[0].text)); }, FollowUp::None},
    {PendingCommand::Dis_MFGSerial, "Write_Dis_MFGSerial", "Cmd_Dis_MFGSerial", none, false,
     [](const Inputs&) { return Result{mfgSerialDisplayWrite()}; }, FollowUp::None},
    {PendingCommand::Scroll_Time, "Write_Scroll_Time", "Command6", one("Combo1"), false,
     [](const Inputs& in) { return wrap(scrollTimeWrite(in.values[0].index)); }, FollowUp::None},
    {PendingCommand::Display_Item, "Write_Display_Item", "Command5",
     two("Combo_Display_Item_sel", "Combo_Display_Ser_sel"), false,
     [](const Inputs& in) { return wrap(displayItemWrite(in.values[0].text, in.values[1].index)); },
     FollowUp::None},
    {PendingCommand::LP_G1_Set, "Write_LP_G1_Set", "Comm_LP_G1_Set", one("Combo_G1_Setting", 14),
     false, [](const Inputs& in) { return wrap(group1SettingWrite(texts(in))); }, FollowUp::None},
    {PendingCommand::LP_G2_Set, "Write_LP_G2_Set", "Comm_LP_G2_Set", one("Combo_G2_Setting", 10),
     false, [](const Inputs& in) { return wrap(group2SettingWrite(texts(in))); }, FollowUp::None},
    {PendingCommand::Clr_G1_Data, "Write_Clr_G1_Data", "Comm_Clr_G1_Data", none, false,
     [](const Inputs&) { return Result{clearGroup1Write()}; }, FollowUp::None},
    {PendingCommand::Clr_G2_Data, "Write_Clr_G2_Data", "Comm_Clr_G2_Data", none, false,
     [](const Inputs&) { return Result{clearGroup2Write()}; }, FollowUp::None},
    {PendingCommand::Clr_kWh, "Write_Clr_kWh", "Command1", none, false,
     [](const Inputs&) { return Result{clearKwhWrite()}; }, FollowUp::None},
    {PendingCommand::ChangeWiring, "Write_ChangeWiring", "Comm_ChangeWiring",
     one("Combo_SetWiring"), false,
     [](const Inputs& in) { return wrap(wiringWrite(in.values[0].index)); }, FollowUp::None},
    // No extra pause before this write: the link already keeps 12 ms of line
    // silence before every request.
    {PendingCommand::change_VT, "Write_change_VT", "Comm_change_VT", two("txtPT1", "txtPT2"), false,
     [](const Inputs& in) { return wrap(ptRatio2Write(in.values[0].text, in.values[1].text)); },
     FollowUp::None},
}};

// settingCommand() indexes this table by enumerator. These two checks tie its rows to
// kFlagServiceOrder, whose own check ties them to the enumerator numbers; a row out of place would
// otherwise encode another command's write.
static_assert(kCommands.size() == kFlagServiceOrder.size());
static_assert([] {
    for (std::size_t i = 0; i < kCommands.size(); ++i)
        if (kCommands[i].command != kFlagServiceOrder[i].command) return false;
    return true;
}());

// How many values the entry's inputs give, arrays expanded.
std::size_t valueCount(const SettingCommand& c) {
    // LP_G1_Set has one slot of count 14 and gives 14, Display_Item has two slots of 1 and gives
    // 2, SetTime gives 0.
    std::size_t n = 0;
    for (const InputControl& input : c.inputs)
        if (!input.name.empty()) n += static_cast<std::size_t>(input.count);
    return n;
}

} // namespace

// The span views a constant table with static lifetime, so callers may keep it and references to
// its rows.
std::span<const SettingCommand> settingCommands() {
    return kCommands;
}

// Indexes without a bounds check, so `command` must be one of the declared enumerators.
const SettingCommand& settingCommand(PendingCommand command) {
    return kCommands[static_cast<std::size_t>(command)];
}

std::optional<SettingWrite> settingWrite(const SettingCommand& command,
                                         const SettingInputs& inputs) {
    // The encoders read values[0] and values[1] unchecked, so a list of the wrong length has to
    // stop here. `%s` needs a terminated string; the table's writer names are literals and meet
    // that.
    if (inputs.values.size() != valueCount(command))
        qFatal("settingWrite: %zu values for %s, which reads %zu", inputs.values.size(),
               command.writer.data(), valueCount(command));
    return command.encode(inputs);
}

QStringList inputControlNames(const SettingCommand& command) {
    QStringList names;
    for (const InputControl& input : command.inputs) {
        if (input.name.empty()) continue;
        const QString name = QString::fromLatin1(input.name.data(), qsizetype(input.name.size()));
        // A single control keeps its bare name, "Combo_CT_Ratio", while an array of 14 gives
        // "Combo_G1_Setting(0)" to "Combo_G1_Setting(13)". Named values must be spelled the same
        // way to be found.
        if (input.count == 1) {
            names << name;
            continue;
        }
        for (int i = 0; i < input.count; ++i)
            names << QStringLiteral("%1(%2)").arg(name).arg(i);
    }
    return names;
}

std::optional<SettingInputs> inputsFrom(const SettingCommand& command, const NamedInputs& named,
                                        const QDateTime& now) {
    SettingInputs in;
    // For other commands `now` stays an invalid QDateTime. If the caller gives no time for
    // SetTime, it is invalid there too, and setTimeWrite() refuses it.
    if (command.readsClock) in.now = now;
    for (const QString& control : inputControlNames(command)) {
        // The match is exact and case-sensitive, and the first entry wins when a control is named
        // twice.
        const auto it = std::find_if(named.begin(), named.end(),
                                     [&](const NamedInput& n) { return n.control == control; });
        // One missing control refuses the whole set, so an encoder never sees a partly filled
        // list.
        if (it == named.end()) return std::nullopt;
        in.values.push_back(it->value);
    }
    return in;
}

void raiseNamed(PendingFlags& flags, const NamedInputs& named) {
    for (const SettingCommand& c : kCommands) {
        // A command without controls gets its inputs from any list, even an empty one, but with no
        // values. The emptiness test keeps such commands, Clr_kWh among them, from being raised
        // here. Flags that are already up stay up.
        const auto in = inputsFrom(c, named);
        if (in && !in->values.empty()) flags.*c.flag() = true;
    }
}

NamedInputs namedInputs(const SettingCommand& command, const SettingInputs& inputs) {
    const QStringList names = inputControlNames(command);
    // names[i] and values[i] are paired by position below, so both lists must have the same
    // length.
    if (std::size_t(names.size()) != inputs.values.size())
        qFatal("namedInputs: %zu values for %s, which reads %zu", inputs.values.size(),
               command.writer.data(), std::size_t(names.size()));
    NamedInputs out;
    for (qsizetype i = 0; i < names.size(); ++i)
        out.push_back({names[i], inputs.values[std::size_t(i)]});
    return out;
}

LineFollow lineFollow(const SettingCommand& command, const SettingInputs& inputs,
                      const std::optional<SettingWrite>& write) {
    // The address comes from the encoded write, so a refused text gives none. Speed and stop bits
    // come from the chosen list position and don't look at `write`; with nothing selected that
    // position is -1. at() throws if the inputs hold no value at all.
    switch (command.followUp) {
    case FollowUp::None:
        return {};
    case FollowUp::Address:
        return {firstRegisterValue(write), {}, {}};
    case FollowUp::BaudRate:
        // The request went at the old speed; the port now follows the meter.
        return {{}, inputs.values.at(0).index, {}};
    case FollowUp::StopBits:
        return {{}, {}, inputs.values.at(0).index};
    }
    // Reached only for a value outside the enumerators; it gives the function a result on that
    // path too.
    return {};
}

// The count handed to the link follows the kind of write: registers for a RegisterWrite (7 for the
// clock), bytes for a ByteWrite.
void sendSettingWrite(ModbusLink& link, const std::uint16_t& address, const SettingWrite& write) {
    if (const auto* r = std::get_if<RegisterWrite>(&write)) {
        link.Modbus_Write(address, r->start, static_cast<std::uint16_t>(r->values.size()),
                          r->values);
    } else {
        const ByteWrite& b = std::get<ByteWrite>(write);
        link.Modbus_Write_Bytes(address, b.start, static_cast<std::uint16_t>(b.bytes.size()),
                                b.bytes);
    }
}

std::optional<std::uint16_t> firstRegisterValue(const std::optional<SettingWrite>& write) {
    if (!write) return std::nullopt;
    const auto* r = std::get_if<RegisterWrite>(&*write);
    // A ByteWrite has no register value to give, and front() on an empty vector would be
    // undefined.
    if (!r || r->values.empty()) return std::nullopt;
    return r->values.front();
}

} // namespace kv

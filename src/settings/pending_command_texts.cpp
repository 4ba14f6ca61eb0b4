/*
 * Supplies the wording for commands sent to the meter: a name for each command, and two messages
 * built around that name, one for a connection lost during sending and one for a refusal by the
 * meter. Both messages take the name from the same switch, so a changed name shows up in each.
 */
#include "settings/pending_command_texts.h"

namespace kv {

QString pendingCommandName(PendingCommand command) {
    // There is no default label, so compilers that check enum switches can warn when a new command
    // has no name here.
    switch (command) {
    case PendingCommand::SetTime:
        return QStringLiteral("Time Setting");
    case PendingCommand::Modbus_Add:
        return QStringLiteral("Modbus address Setting");
    case PendingCommand::Modbus_BaudRate:
        return QStringLiteral("Baud Rate Setting");
    case PendingCommand::Change_StopBit:
        return QStringLiteral("Stop bit Setting");
    case PendingCommand::CT_Ratio:
        return QStringLiteral("CT Ratio Setting");
    case PendingCommand::PT_Ratio:
        return QStringLiteral("PT Ratio 1 Setting");
    case PendingCommand::Dis_MFGSerial:
        return QStringLiteral("設定電表序號顯示");
    case PendingCommand::Scroll_Time:
        return QStringLiteral("Scroll Time Setting");
    case PendingCommand::Display_Item:
        return QStringLiteral("Display Item Setting");
    case PendingCommand::LP_G1_Set:
        return QStringLiteral("Group1 Setting");
    case PendingCommand::LP_G2_Set:
        return QStringLiteral("Group2 Setting");
    case PendingCommand::Clr_G1_Data:
        return QStringLiteral("Clear Group1 Data");
    case PendingCommand::Clr_G2_Data:
        return QStringLiteral("Clear Group2 Data");
    case PendingCommand::Clr_kWh:
        return QStringLiteral("Clr kWh");
    case PendingCommand::ChangeWiring:
        return QStringLiteral("Wiring Setting");
    case PendingCommand::change_VT:
        return QStringLiteral("Change PT Ratio 2");
    }
    // Reached only for a value outside the listed commands; the messages below would then carry an
    // empty name.
    return {};
}

QString droppedCommandText(PendingCommand command) {
    return QStringLiteral("Off line while sending \"%1\": check whether the meter took it")
        .arg(pendingCommandName(command));
}

QString refusedCommandText(PendingCommand command, int address, int code) {
    // The name goes in first and the numbers after it, so a name must not contain a marker such as
    // %2, which the next arg call would replace. CT_Ratio, address 5 and code 2 give "CT Ratio
    // Setting: the meter at address 5 refused it (exception code 2)".
    return QStringLiteral("%1: the meter at address %2 refused it (exception code %3)")
        .arg(pendingCommandName(command))
        .arg(address)
        .arg(code);
}

} // namespace kv

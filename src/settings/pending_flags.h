/*
 * Holds one bool per setting command and a table that ties each bool to its enumerator. A
 * command's number is also its row in the table, so pendingFlag() finds the flag by indexing
 * instead of searching. The check at the end holds the command column to that order at compile
 * time. A new command therefore needs a bool, an enumerator and a row, the last two at the same
 * position.
 */
#pragma once

#include <array>
#include <cstddef>

namespace kv {

// The pending-command flags. A button raises one; the poll pass lowers it just
// before it calls the matching writer, in the order of kFlagServiceOrder.
struct PendingFlags {
    bool Flag_SetTime = false;
    bool Flag_Modbus_Add = false;
    bool Flag_Modbus_BaudRate = false;
    bool Flag_Change_StopBit = false;
    bool Flag_CT_Ratio = false;
    bool Flag_PT_Ratio = false;
    bool Flag_Dis_MFGSerial = false;
    bool Flag_Scroll_Time = false;
    bool Flag_Display_Item = false;
    bool Flag_LP_G1_Set = false;
    bool Flag_LP_G2_Set = false;
    bool Flag_Clr_G1_Data = false;
    bool Flag_Clr_G2_Data = false;
    bool Flag_Clr_kWh = false;
    bool Flag_ChangeWiring = false;
    bool Flag_change_VT = false;
};

// Which writer serves a flag; the enumerators follow the service order.
enum class PendingCommand {
    SetTime,
    Modbus_Add,
    Modbus_BaudRate,
    Change_StopBit,
    CT_Ratio,
    PT_Ratio,
    Dis_MFGSerial,
    Scroll_Time,
    Display_Item,
    LP_G1_Set,
    LP_G2_Set,
    Clr_G1_Data,
    Clr_G2_Data,
    Clr_kWh,
    ChangeWiring,
    change_VT,
};

// The flag is a pointer to member, so one constant table serves every PendingFlags object:
// `flags.*entry.flag` reads or changes the bool.
struct FlagEntry {
    bool PendingFlags::*flag;
    PendingCommand command;
};

// The size is written out on purpose. With a row left off, the last entry would be zeroed and
// carry command 0 instead of 15, which the check below rejects.
inline constexpr std::array<FlagEntry, 16> kFlagServiceOrder{{
    {&PendingFlags::Flag_SetTime, PendingCommand::SetTime},
    {&PendingFlags::Flag_Modbus_Add, PendingCommand::Modbus_Add},
    {&PendingFlags::Flag_Modbus_BaudRate, PendingCommand::Modbus_BaudRate},
    {&PendingFlags::Flag_Change_StopBit, PendingCommand::Change_StopBit},
    {&PendingFlags::Flag_CT_Ratio, PendingCommand::CT_Ratio},
    {&PendingFlags::Flag_PT_Ratio, PendingCommand::PT_Ratio},
    {&PendingFlags::Flag_Dis_MFGSerial, PendingCommand::Dis_MFGSerial},
    {&PendingFlags::Flag_Scroll_Time, PendingCommand::Scroll_Time},
    {&PendingFlags::Flag_Display_Item, PendingCommand::Display_Item},
    {&PendingFlags::Flag_LP_G1_Set, PendingCommand::LP_G1_Set},
    {&PendingFlags::Flag_LP_G2_Set, PendingCommand::LP_G2_Set},
    {&PendingFlags::Flag_Clr_G1_Data, PendingCommand::Clr_G1_Data},
    {&PendingFlags::Flag_Clr_G2_Data, PendingCommand::Clr_G2_Data},
    {&PendingFlags::Flag_Clr_kWh, PendingCommand::Clr_kWh},
    {&PendingFlags::Flag_ChangeWiring, PendingCommand::ChangeWiring},
    {&PendingFlags::Flag_change_VT, PendingCommand::change_VT},
}};

// The flag of a command: the enumerators follow the service order.
constexpr bool PendingFlags::*pendingFlag(PendingCommand command) {
    // CT_Ratio is enumerator 4, so row 4 gives Flag_CT_Ratio.
    return kFlagServiceOrder[static_cast<std::size_t>(command)].flag;
}

// Only the command column is compared here; which flag stands beside a command is settled by the
// row itself.
static_assert([] {
    for (std::size_t i = 0; i < kFlagServiceOrder.size(); ++i)
        if (static_cast<std::size_t>(kFlagServiceOrder[i].command) != i) return false;
    return true;
}());

} // namespace kv

#pragma once

#include "modbus/modbus_link.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace kv {

// The writers the poll pass calls for the raised flags. Each takes what the
// window reads at write time and sends at most one function-16 request to
// `address` (a reference to `Meter_Address`). An input that fails its check at
// write time (edited after the press, nothing selected) sends nothing and
// leaves `Comm_OK` as it was.

void Write_SetTime(ModbusLink& link, const std::uint16_t& address, const QDateTime& now);
// Returns the new address when it was sent, for the window's address follow-up
// (addressFollowUp), which runs whatever the outcome of the write.
std::optional<std::uint16_t> Write_Modbus_Add(ModbusLink& link, const std::uint16_t& address,
                                              const QString& newAddressText);
void Write_Modbus_BaudRate(ModbusLink& link, const std::uint16_t& address, int listIndex);
void Write_Change_StopBit(ModbusLink& link, const std::uint16_t& address, int listIndex);
void Write_CT_Ratio(ModbusLink& link, const std::uint16_t& address, const QString& text);
void Write_PT_Ratio(ModbusLink& link, const std::uint16_t& address, const QString& text);
void Write_Dis_MFGSerial(ModbusLink& link, const std::uint16_t& address);
void Write_Scroll_Time(ModbusLink& link, const std::uint16_t& address, int listIndex);
void Write_Display_Item(ModbusLink& link, const std::uint16_t& address, const QString& itemText,
                        int positionIndex);
void Write_ChangeWiring(ModbusLink& link, const std::uint16_t& address, int listIndex);
void Write_change_VT(ModbusLink& link, const std::uint16_t& address, const QString& pt1Text,
                     const QString& pt2Text);
void Write_Clr_kWh(ModbusLink& link, const std::uint16_t& address);
void Write_Clr_G1_Data(ModbusLink& link, const std::uint16_t& address);
void Write_Clr_G2_Data(ModbusLink& link, const std::uint16_t& address);
// The texts of `Combo_G1_Setting(0..13)` / `Combo_G2_Setting(0..9)`.
void Write_LP_G1_Set(ModbusLink& link, const std::uint16_t& address, const QStringList& texts);
void Write_LP_G2_Set(ModbusLink& link, const std::uint16_t& address, const QStringList& texts);

} // namespace kv

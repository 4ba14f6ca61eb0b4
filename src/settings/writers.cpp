/*
 * Gives each setting command a function that encodes its input and sends the request straight
 * away. The encoders of setting_values.cpp decide what may go out, and send() drops an empty
 * result, so refused input causes no traffic. Only Write_Modbus_Add() tells its caller whether a
 * request was built. The same encoders serve the command table in setting_commands.cpp, so a
 * change to one of them shows in both places.
 */
#include "settings/writers.h"

#include "settings/input_checks.h"
#include "settings/setting_values.h"

namespace kv {

namespace {
// The register count is taken from the values, so it can't disagree with the data. The address is
// passed on as the caller's reference.
void send(ModbusLink& link, const std::uint16_t& address, const std::optional<RegisterWrite>& w) {
    if (!w) return;
    link.Modbus_Write(address, w->start, static_cast<std::uint16_t>(w->values.size()), w->values);
}
} // namespace

void Write_SetTime(ModbusLink& link, const std::uint16_t& address, const QDateTime& now) {
    send(link, address, setTimeWrite(now));
}

std::optional<std::uint16_t> Write_Modbus_Add(ModbusLink& link, const std::uint16_t& address,
                                              const QString& newAddressText) {
    const auto w = modbusAddressWrite(newAddressText);
    send(link, address, w);
    // A returned address means that the write was handed to the link, not that the meter accepted
    // it. front() has a value because the encoder's write holds exactly one register.
    if (!w) return std::nullopt;
    return w->values.front();
}

void Write_Modbus_BaudRate(ModbusLink& link, const std::uint16_t& address, int listIndex) {
    send(link, address, baudRateWrite(listIndex));
}

void Write_Change_StopBit(ModbusLink& link, const std::uint16_t& address, int listIndex) {
    send(link, address, stopBitWrite(listIndex));
}

void Write_CT_Ratio(ModbusLink& link, const std::uint16_t& address, const QString& text) {
    send(link, address, ctRatioWrite(text));
}

void Write_PT_Ratio(ModbusLink& link, const std::uint16_t& address, const QString& text) {
    send(link, address, ptRatioWrite(text));
}

void Write_Dis_MFGSerial(ModbusLink& link, const std::uint16_t& address) {
    send(link, address, mfgSerialDisplayWrite());
}

// Takes a list position, not seconds: position 7 sends 10.
void Write_Scroll_Time(ModbusLink& link, const std::uint16_t& address, int listIndex) {
    send(link, address, scrollTimeWrite(listIndex));
}

void Write_Display_Item(ModbusLink& link, const std::uint16_t& address, const QString& itemText,
                        int positionIndex) {
    send(link, address, displayItemWrite(itemText, positionIndex));
}

void Write_ChangeWiring(ModbusLink& link, const std::uint16_t& address, int listIndex) {
    send(link, address, wiringWrite(listIndex));
}

void Write_change_VT(ModbusLink& link, const std::uint16_t& address, const QString& pt1Text,
                     const QString& pt2Text) {
    // No extra pause before this write: the link already keeps 12 ms of line
    // silence before every request.
    if (pt1Text.isEmpty() || pt2Text.isEmpty()) return;
    // These are the same checks as in ptRatio2Write(), which the command table uses, so a change
    // to the rule belongs in both.
    const CheckResult<double> ratio = checkPtRatio2(pt1Text, pt2Text);
    if (!ratio.accepted) return;
    const FourBytes bytes = ptRatio2Bytes(ratio.value);
    // The data is raw bytes already in wire order, so it bypasses send(), and the count is in
    // bytes, not registers.
    link.Modbus_Write_Bytes(address, reg::kPtRatio2.start, static_cast<std::uint16_t>(bytes.size()),
                            bytes);
}

// The clearing writers take no input that could be refused, so each call sends its request. Asking
// the operator first is up to the caller.
void Write_Clr_kWh(ModbusLink& link, const std::uint16_t& address) {
    send(link, address, clearKwhWrite());
}

void Write_Clr_G1_Data(ModbusLink& link, const std::uint16_t& address) {
    send(link, address, clearGroup1Write());
}

void Write_Clr_G2_Data(ModbusLink& link, const std::uint16_t& address) {
    send(link, address, clearGroup2Write());
}

// The number of texts must equal the size of the block, one per register in order; otherwise
// nothing is sent.
void Write_LP_G1_Set(ModbusLink& link, const std::uint16_t& address, const QStringList& texts) {
    send(link, address, group1SettingWrite(texts));
}

void Write_LP_G2_Set(ModbusLink& link, const std::uint16_t& address, const QStringList& texts) {
    send(link, address, group2SettingWrite(texts));
}

} // namespace kv

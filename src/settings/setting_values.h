#pragma once

#include "meter/register_map.h"
#include "modbus/float_codec.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace kv {

inline constexpr std::uint16_t kClearKwhValue = 85;
inline constexpr std::uint16_t kClearGroupValue = 51;

// The questions of the confirmation dialog.
inline const QString kClearKwhQuestion = QStringLiteral("Clear all total kWh？");
inline const QString kClearGroup1Question = QStringLiteral("Clear Group1 Data？");
inline const QString kClearGroup2Question = QStringLiteral("Clear Group2 Data？");
inline const QString kDeleteLoadProfileQuestion =
    QStringLiteral("Warning : You will delete Load Profile Data ");

// One write-multiple-registers request: values[0] goes to `start`.
struct RegisterWrite {
    std::uint16_t start = 0;
    std::vector<std::uint16_t> values;
    bool operator==(const RegisterWrite&) const = default;
};

// A write whose data the meter takes as raw bytes in wire order (sent with
// `Modbus_Write_Bytes`): PT ratio 2.
struct ByteWrite {
    std::uint16_t start = 0;
    FourBytes bytes{};
    bool operator==(const ByteWrite&) const = default;
};

// Each encoder gives the write its command sends, or nullopt when the input
// cannot be sent (refused text, no list entry selected, a position outside
// the list), so nothing wrong ever reaches the meter.

// Year of the century, month, day, hour, minute, second, day of week (Sunday 0).
std::optional<RegisterWrite> setTimeWrite(const QDateTime& now);
std::optional<RegisterWrite> modbusAddressWrite(const QString& text);
std::optional<RegisterWrite> baudRateWrite(int listIndex); // "9600" 1, "19200" 2
std::optional<RegisterWrite> stopBitWrite(int listIndex);  // "1" 1, "2" 2
std::optional<RegisterWrite> ctRatioWrite(const QString& text);
std::optional<RegisterWrite> ptRatioWrite(const QString& text);
RegisterWrite mfgSerialDisplayWrite();
std::optional<RegisterWrite> scrollTimeWrite(int listIndex); // "3".."15"
std::optional<RegisterWrite> displayItemWrite(const QString& itemText, int positionIndex);
std::optional<RegisterWrite> wiringWrite(int listIndex); // "Auto" 0 .. "3P4W" 5
RegisterWrite clearKwhWrite();
RegisterWrite clearGroup1Write();
RegisterWrite clearGroup2Write();
// The whole configuration block; every text must be a whole number 0..65535.
std::optional<RegisterWrite> group1SettingWrite(const QStringList& comboTexts);
std::optional<RegisterWrite> group2SettingWrite(const QStringList& comboTexts);

// The data bytes of PT ratio 2 in wire order: `Float_Bytes` 2, 3, 0, 1.
FourBytes ptRatio2Bytes(double ratio);
// PT ratio 2 from its primary and secondary texts; nothing for an empty text
// or a pair that fails the check.
std::optional<ByteWrite> ptRatio2Write(const QString& primaryText, const QString& secondaryText);

// A group's Setting press asks first when the chosen data counter differs from
// the one the meter reported (as texts; nothing reported yet always differs).
bool groupSettingNeedsConfirmation(const QString& chosenCounter, const QString& reportedCounter);

// What `Combo_Modbus_add_sel` does after the address write.
struct AddressSelection {
    QString append;  // entry to append first; empty for none
    int select = -1; // list position to select afterwards; -1 for none
    bool operator==(const AddressSelection&) const = default;
};

// newAddress: the address written; pickedIndex: the list position selected in
// `Combo_Modbus_add` (-1 when typed); selEntries: the texts of
// `Combo_Modbus_add_sel`. Above 60 the address is appended and selected. At 60
// or less the picked position is selected when its entry is that address;
// otherwise (typed, or the lists differ) the entry equal to the address, if any.
AddressSelection addressFollowUp(std::uint16_t newAddress, int pickedIndex,
                                 const QStringList& selEntries);

} // namespace kv

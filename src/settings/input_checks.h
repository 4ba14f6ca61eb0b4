#pragma once

#include <QString>
#include <cstdint>

namespace kv {

// The outcome of an entry check: the accepted value, or the text of the
// message box (title "Error", critical icon, OK) that refuses the entry.
template <typename T> struct CheckResult {
    bool accepted = false;
    T value{};
    QString message; // empty when accepted
};

inline const QString kAddressRangeMessage = QStringLiteral("Address Range : 1~250！");
inline const QString kCtRatioRangeMessage = QStringLiteral("CT Ratio Range : 1~2400！");
inline const QString kPtRatioRangeMessage = QStringLiteral("PT_Ratio Range : 0.1~6250！");
inline const QString kPtRatio2NotNumbersMessage =
    QStringLiteral("PT Ratio 2 : primary and secondary must be numbers");
inline const QString kPtRatio2ZeroMessage = QStringLiteral("PT Ratio 2 : secondary must not be 0");
inline const QString kPtRatio2PositiveMessage =
    QStringLiteral("PT Ratio 2 : primary and secondary must be above 0");
inline const QString kPtRatio2OutOfRangeMessage =
    QStringLiteral("PT Ratio 2 : primary / secondary is out of range");

// `Combo_Modbus_add_sel` and `Combo_Modbus_add`: a whole number 1 to 250.
CheckResult<std::uint16_t> checkModbusAddress(const QString& text);

// `Combo_CT_Ratio`: a whole number 1 to 2400.
CheckResult<std::uint16_t> checkCtRatio(const QString& text);

// `Combo_PT_Ratio`: 0.1 to 6250, fractions allowed. The value is the register
// value: the typed decimal times 10, to the nearest, a half to the even one
// (0.25 gives 2, 0.35 gives 4), so 1 to 62500.
CheckResult<std::uint16_t> checkPtRatio(const QString& text);

// `txtPT1` / `txtPT2`: both numbers above 0. The value is the ratio
// primary / secondary; refused as well when single precision cannot hold it
// (it would reach the meter as infinity or as 0).
CheckResult<double> checkPtRatio2(const QString& primary, const QString& secondary);

} // namespace kv

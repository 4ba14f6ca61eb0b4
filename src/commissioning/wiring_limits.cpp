/*
 * Checks the order of the limit table at compile time and formats a limit's value for display.
 */
#include "commissioning/wiring_limits.h"

namespace kv {

// Rows are looked up by the enum's number, so a misplaced row would lend its value, unit and
// decimals to another limit.
static_assert(
    [] {
        for (std::size_t i = 0; i < kLimitCount; ++i)
            if (static_cast<std::size_t>(kLimitTable[i].limit) != i) return false;
        return true;
    }(),
    "the limit table lists the limits in their order");

QString limitValueText(const WiringLimits& limits, Limit l) {
    const LimitRow& row = kLimitTable[static_cast<std::size_t>(l)];
    const QString value = QString::number(limits[l], 'f', row.decimals);
    const QString unit = QString::fromUtf8(row.unit);
    if (unit.isEmpty() || unit == QStringLiteral("°")) return value + unit;
    return value + u' ' + unit;
}

} // namespace kv

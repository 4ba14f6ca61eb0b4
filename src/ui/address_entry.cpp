/*
 * Reads the text as a number and judges its value, not its spelling: "1e2" gives 100 and " 12.0 "
 * gives 12, while "12.5", "0" and "251" give nothing.
 */
#include "ui/address_entry.h"

#include <cmath>

namespace kv {

std::optional<int> addressEntryValue(const QString& text) {
    bool isNumber = false;
    const double value = text.trimmed().toDouble(&isNumber);
    if (!isNumber || !std::isfinite(value)) return std::nullopt;
    if (value < 1 || value > 250) return std::nullopt;
    if (value != std::round(value)) return std::nullopt;
    return static_cast<int>(value);
}

} // namespace kv

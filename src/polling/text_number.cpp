/*
 * Parses trimmed text as a double; a failed conversion becomes an empty optional, so a typed 0
 * stays distinct from no number.
 */
#include "polling/text_number.h"

namespace kv {

std::optional<double> textNumber(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
    return value;
}

} // namespace kv

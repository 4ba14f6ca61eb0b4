#pragma once

#include <QString>
#include <optional>

namespace kv {

// The number a count or interval box holds: a whole decimal number, blanks
// around it allowed. Empty, fractional or non-numeric texts hold no number.
inline std::optional<int> lpWholeNumber(const QString& text) {
    // toInt stops at a NUL: "7\0abc" would read as 7.
    if (text.contains(QChar(0))) return std::nullopt;
    bool ok = false;
    const int n = text.trimmed().toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return n;
}

} // namespace kv

#pragma once

#include <QString>
#include <optional>

namespace kv {

// The entry check of the two address boxes: a whole number from 1 to 250.
// Typed values above the listed 247 are accepted on purpose.
std::optional<int> addressEntryValue(const QString& text);

} // namespace kv

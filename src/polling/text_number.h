#pragma once

#include <QString>
#include <optional>

namespace kv {

// The number a text box or combo box holds, or nothing when its text is empty
// or not a number (a typed letter, a box never filled).
std::optional<double> textNumber(const QString& text);

} // namespace kv

#pragma once

#include <QChar>
#include <QString>

namespace kv {

// Fixed-point text for the patterns "0.0" ... "0.0000000": at least one digit
// before the separator, exactly `decimals` after it, rounded to the nearest
// (exact halves away from zero), no group separators. A value that rounds to
// zero carries no minus sign. `decimals` below 1 gives a whole number without
// separator. Non-finite values (never produced by the meter's decoders) come
// out as "nan" / "inf" / "-inf".
QString formatFixed(double value, int decimals, QChar decimalSeparator);

} // namespace kv

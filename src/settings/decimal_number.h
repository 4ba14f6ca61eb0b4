#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace kv {

// A number as the operator typed it, kept exact so that range limits and
// rounding act on the typed decimal value, never on a binary approximation.
struct DecimalNumber {
    bool negative = false; // never set for zero
    QByteArray whole;      // ASCII digits, no leading zeros ("" for 0)
    QByteArray fraction;   // ASCII digits, no trailing zeros

    bool isZero() const { return whole.isEmpty() && fraction.isEmpty(); }
    bool isWhole() const { return fraction.isEmpty(); }
};

// Accepted: optional surrounding white space, an optional '+' or '-', ASCII
// digits with at most one '.', at least one digit (".5" and "5." pass).
// Refused: empty text, letters, exponents ("1e3"), commas (the '.' is the
// decimal separator whatever the computer's language), digits of other
// scripts, inner spaces. Any length is handled.
std::optional<DecimalNumber> parseDecimal(const QString& text);

// What is left of |value| x 10^shift below its whole part, as seen by rounding.
enum class Remainder { None, BelowHalf, Half, AboveHalf };

struct ScaledMagnitude {
    std::int64_t whole; // integer part of |value| x 10^shift
    Remainder rest;
};

// |value| x 10^shift split into whole part and remainder; nullopt when the
// whole part has more than 18 digits.
std::optional<ScaledMagnitude> scaleMagnitude(const DecimalNumber& d, int shift);

// The nearest whole number to a scaled magnitude; a half goes to the even one.
std::int64_t roundHalfEven(const ScaledMagnitude& s);

// The value as a double: +-infinity when too large, +-0 when too small.
double toDouble(const DecimalNumber& d);

// The text as a whole number from lo to hi (lo >= 0); nullopt otherwise.
std::optional<std::int64_t> wholeNumberInRange(const QString& text, std::int64_t lo,
                                               std::int64_t hi);

} // namespace kv

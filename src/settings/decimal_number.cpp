/*
 * Parses typed decimals into digit strings and does the scaling and range checks on those digits,
 * so no binary rounding enters before a result is asked for. parseDecimal strips needless zeros,
 * and the later steps rely on that form: zero, whole and exact half are recognised from the
 * strings alone. scaleMagnitude moves the decimal point and classifies what is cut off, and
 * roundHalfEven decides from that class.
 */
#include "settings/decimal_number.h"

#include <charconv>
#include <limits>

namespace kv {

namespace {
// The largest 18-digit number is below the 64-bit limit, so adding 1 when rounding cannot
// overflow.
constexpr int kMaxDigits = 18; // fits std::int64_t with room to spare

// QChar::isDigit would also accept digits of other scripts, which the narrowing to char in
// parseDecimal would garble.
bool isAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}
} // namespace

std::optional<DecimalNumber> parseDecimal(const QString& text) {
    const QString t = text.trimmed();
    qsizetype i = 0;
    DecimalNumber d;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
        d.negative = t[i] == QLatin1Char('-');
        ++i;
    }
    bool point = false;
    bool anyDigit = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == QLatin1Char('.') && !point) {
            point = true;
        } else if (isAsciiDigit(c)) {
            anyDigit = true;
            (point ? d.fraction : d.whole).append(static_cast<char>(c.unicode()));
        } else {
            return std::nullopt;
        }
    }
    if (!anyDigit) return std::nullopt;
    qsizetype lead = 0;
    while (lead < d.whole.size() && d.whole[lead] == '0')
        ++lead;
    d.whole.remove(0, lead);
    while (!d.fraction.isEmpty() && d.fraction.endsWith('0'))
        d.fraction.chop(1);
    // "-0.00" has lost all its digits by now and becomes plain zero.
    if (d.isZero()) d.negative = false;
    return d;
}

// With shift 1, "0.35" moves the 3 into the whole part and leaves "5", a half, which roundHalfEven
// takes to 4; "0.25" gives 2 and a half, which stays 2.
std::optional<ScaledMagnitude> scaleMagnitude(const DecimalNumber& d, int shift) {
    QByteArray digits = d.whole;
    QByteArray rest = d.fraction;
    if (shift > 0) {
        digits.append(rest.left(shift));
        // A fraction shorter than the shift is filled up with zeros: "2.5" with shift 2 becomes
        // 250.
        if (rest.size() < shift) digits.append(QByteArray(shift - rest.size(), '0'));
        rest.remove(0, shift);
    }
    while (digits.startsWith('0'))
        digits.remove(0, 1);
    if (digits.size() > kMaxDigits) return std::nullopt;
    ScaledMagnitude s{digits.isEmpty() ? 0 : digits.toLongLong(), Remainder::None};
    if (!rest.isEmpty()) {
        // `rest` has no trailing zeros, so "5" alone is exactly one half.
        if (rest[0] < '5')
            s.rest = Remainder::BelowHalf;
        else if (rest == "5")
            s.rest = Remainder::Half;
        else
            s.rest = Remainder::AboveHalf;
    }
    return s;
}

std::int64_t roundHalfEven(const ScaledMagnitude& s) {
    switch (s.rest) {
    case Remainder::None:
    case Remainder::BelowHalf:
        return s.whole;
    case Remainder::Half:
        return s.whole % 2 == 0 ? s.whole : s.whole + 1;
    case Remainder::AboveHalf:
        return s.whole + 1;
    }
    return s.whole;
}

double toDouble(const DecimalNumber& d) {
    QByteArray ascii = d.whole.isEmpty() ? QByteArray("0") : d.whole;
    if (!d.fraction.isEmpty()) ascii.append('.').append(d.fraction);
    double value = 0;
    const auto [end, ec] = std::from_chars(ascii.cbegin(), ascii.cend(), value);
    Q_UNUSED(end);
    // from_chars reports too large and too small alike, so the whole part tells them apart:
    // without one the number is below 1 and can only have been too small.
    if (ec == std::errc::result_out_of_range)
        value = d.whole.isEmpty() ? 0.0 : std::numeric_limits<double>::infinity();
    return d.negative ? -value : value;
}

std::optional<std::int64_t> wholeNumberInRange(const QString& text, std::int64_t lo,
                                               std::int64_t hi) {
    const auto d = parseDecimal(text);
    // Trailing zeros are already gone, so "5.0" counts as whole.
    if (!d || !d->isWhole() || d->negative) return std::nullopt;
    const auto s = scaleMagnitude(*d, 0);
    if (!s || s->whole < lo || s->whole > hi) return std::nullopt;
    return s->whole;
}

} // namespace kv

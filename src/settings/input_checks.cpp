#include "settings/input_checks.h"

#include "settings/decimal_number.h"

#include <cmath>

namespace kv {

namespace {
// The smallest normal single-precision number.
constexpr double kSingleSmallest = 1.1754943508222875e-38;
} // namespace

namespace {
template <typename T> CheckResult<T> refused(const QString& message) {
    return {false, T{}, message};
}
template <typename T> CheckResult<T> accepted(T value) {
    return {true, value, QString()};
}

CheckResult<std::uint16_t> checkWhole(const QString& text, std::int64_t hi,
                                      const QString& message) {
    const auto v = wholeNumberInRange(text, 1, hi);
    if (!v) return refused<std::uint16_t>(message);
    return accepted(static_cast<std::uint16_t>(*v));
}

// 2^128: the first magnitude a single-precision number cannot hold.
const double kSingleOverflow = std::ldexp(1.0, 128);
} // namespace

CheckResult<std::uint16_t> checkModbusAddress(const QString& text) {
    return checkWhole(text, 250, kAddressRangeMessage);
}

CheckResult<std::uint16_t> checkCtRatio(const QString& text) {
    return checkWhole(text, 2400, kCtRatioRangeMessage);
}

CheckResult<std::uint16_t> checkPtRatio(const QString& text) {
    const auto d = parseDecimal(text);
    if (!d || d->negative) return refused<std::uint16_t>(kPtRatioRangeMessage);
    // In tenths the limits are 1 and 62500, compared on the exact typed value.
    const auto tenths = scaleMagnitude(*d, 1);
    if (!tenths || tenths->whole < 1 || tenths->whole > 62500 ||
        (tenths->whole == 62500 && tenths->rest != Remainder::None))
        return refused<std::uint16_t>(kPtRatioRangeMessage);
    return accepted(static_cast<std::uint16_t>(roundHalfEven(*tenths)));
}

CheckResult<double> checkPtRatio2(const QString& primary, const QString& secondary) {
    const auto p = parseDecimal(primary);
    const auto s = parseDecimal(secondary);
    if (!p || !s) return refused<double>(kPtRatio2NotNumbersMessage);
    if (s->isZero()) return refused<double>(kPtRatio2ZeroMessage);
    // A transformer ratio is positive: a sign or a zero primary is a typing slip.
    if (p->negative || s->negative || p->isZero()) return refused<double>(kPtRatio2PositiveMessage);
    const double ratio = toDouble(*p) / toDouble(*s);
    // Beyond single precision it would reach the meter as infinity, below it as 0.
    if (!std::isfinite(ratio) || ratio >= kSingleOverflow || ratio < kSingleSmallest)
        return refused<double>(kPtRatio2OutOfRangeMessage);
    return accepted(ratio);
}

} // namespace kv

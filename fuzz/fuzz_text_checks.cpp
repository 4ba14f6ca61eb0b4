// The entry checks and the number readers on arbitrary texts. Accepted values
// stay in range and agree with Qt's own reading of the same text.
#include "fuzz_support.h"
#include "loadprofile/lp_numbers.h"
#include "settings/input_checks.h"

#include <cmath>
#include <fuzzer/FuzzedDataProvider.h>

namespace {

// Qt's own reading of a number, the reference the checks must agree with.
std::optional<double> qtNumber(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// A refused text is tested for its message alone; the value is compared with Qt's reading only
// once it is accepted.
void checkWhole(const kv::CheckResult<std::uint16_t>& c, const QString& text, int hi,
                const QString& refusal) {
    if (!c.accepted) {
        KV_FUZZ_CHECK(c.message == refusal);
        return;
    }
    KV_FUZZ_CHECK(c.message.isEmpty() && c.value >= 1 && c.value <= hi);
    const auto n = qtNumber(text);
    // The equality is exact, so a fraction can't slip in by rounding: "12.5" accepted as 12 would
    // abort.
    KV_FUZZ_CHECK(n && *n == c.value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The order of the Consume calls decides how an input is split; changing it gives saved inputs
    // another meaning.
    FuzzedDataProvider in(data, size);
    const bool utf8 = in.ConsumeBool();
    auto text = [&] {
        // The limit of 80 counts bytes, not characters. Once the input is used up, the texts are
        // empty, which the checks must handle too.
        const std::string s = in.ConsumeRandomLengthString(80);
        return kvfuzz::textFrom(QByteArrayView(s.data(), qsizetype(s.size())), utf8);
    };
    const QString a = text();
    const QString b = text();

    checkWhole(kv::checkModbusAddress(a), a, 250, kv::kAddressRangeMessage);
    checkWhole(kv::checkCtRatio(a), a, 2400, kv::kCtRatioRangeMessage);

    const auto pt = kv::checkPtRatio(a);
    if (pt.accepted) {
        KV_FUZZ_CHECK(pt.message.isEmpty() && pt.value >= 1 && pt.value <= 62500);
        const auto n = qtNumber(a);
        // The accepted value is ten times the ratio, rounded to nearest: "12.34" gives 123.4, so
        // 123 is right and 124 is 0.6 off. The small relative term allows for floating-point error
        // at a tie such as 12.35.
        KV_FUZZ_CHECK(n && std::fabs(*n * 10 - pt.value) <= 0.5 + 1e-9 * pt.value);
    } else {
        KV_FUZZ_CHECK(pt.message == kv::kPtRatioRangeMessage);
    }

    const auto pt2 = kv::checkPtRatio2(a, b);
    if (pt2.accepted) {
        // 2^128 is the first power of two beyond the range of a 32-bit float.
        KV_FUZZ_CHECK(pt2.message.isEmpty() && std::isfinite(pt2.value) && pt2.value > 0 &&
                      pt2.value < std::ldexp(1.0, 128));
        const auto p = qtNumber(a);
        const auto s = qtNumber(b);
        KV_FUZZ_CHECK(p && s && *s != 0);
    } else {
        KV_FUZZ_CHECK(pt2.message == kv::kPtRatio2NotNumbersMessage ||
                      pt2.message == kv::kPtRatio2ZeroMessage ||
                      pt2.message == kv::kPtRatio2PositiveMessage ||
                      pt2.message == kv::kPtRatio2OutOfRangeMessage);
    }

    // Only accepted texts are compared, again exactly.
    if (const auto n = kv::lpWholeNumber(a)) {
        const auto d = qtNumber(a);
        KV_FUZZ_CHECK(d && *d == *n);
    }
    return 0;
}

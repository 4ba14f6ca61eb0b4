/*
 * Works out what the interval lists and number boxes should hold, from the texts and counts passed
 * in, and returns the result as plans, texts or indexes without touching a window. An empty
 * optional means there is nothing to propose. The list refresh and the list check both read the
 * count through validCount(), so they agree on when a list is up to date.
 */
#include "loadprofile/lp_interval_lists.h"

#include "loadprofile/lp_numbers.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {
// The register behind every count is 16 bits wide.
constexpr int kMaxListed = 65535;

// Both ends are included, and a `to` below `from` gives an empty list.
QStringList numberTexts(int from, int to) {
    QStringList texts;
    if (to >= from) texts.reserve(to - from + 1);
    for (int i = from; i <= to; ++i)
        texts << QString::number(i);
    return texts;
}

std::optional<int> validCount(const QString& validText) {
    const auto v = lpWholeNumber(validText);
    if (!v || *v < 0) return std::nullopt;
    return std::min(*v, kMaxListed);
}
} // namespace

int lpGroupFromSelectorText(const QString& text) {
    // A text without a number is not equal to 1 either, so it selects group 1.
    return lpWholeNumber(text) == 1 ? 0 : 1;
}

std::optional<LpListRefresh> planIntervalListRefresh(const QString& validText, int listedCount) {
    const auto v = validCount(validText);
    if (!v) return std::nullopt;
    LpListRefresh plan;
    plan.listedCount = *v;
    // A shorter count rebuilds the list, a longer one only appends: 100 listed and 40 valid gives
    // 1 to 40 anew, 40 listed and 52 valid gives 41 to 52. Equal counts give no items.
    const int d = *v - listedCount;
    if (d < 0) {
        plan.disableWhile = true;
        plan.rebuild = true;
        plan.items = numberTexts(1, *v);
        plan.textsToOne = !plan.items.isEmpty();
    } else {
        plan.disableWhile = d > 10;
        plan.items = numberTexts(listedCount + 1, *v);
    }
    return plan;
}

std::optional<QString> lpListCheckText(const QString& validText, int listedCount) {
    const auto v = validCount(validText);
    if (!v || *v == listedCount) return std::nullopt;
    return QString::fromLatin1(kLpListWaitText);
}

std::optional<QString> lpStopTextAfterPick(const QString& startText, const QString& stopText) {
    const auto start = lpWholeNumber(startText);
    const auto stop = lpWholeNumber(stopText);
    if (!start || !stop || *start <= *stop) return std::nullopt;
    // The stop is raised to the start: start 20 with stop 5 gives 20.
    return startText;
}

std::optional<LpIntervalRefusal> lpValidateIntervalText(const QString& text,
                                                        const QString& validText) {
    // Any number above the valid count is refused: a fraction or one too large
    // for a whole-number reading as well.
    if (text.contains(QChar(0))) return std::nullopt;
    bool isNumber = false;
    const double n = text.trimmed().toDouble(&isNumber);
    const auto v = lpWholeNumber(validText);
    // Written as !(n > *v) so that a NaN, which compares false, is not refused. With 10 valid,
    // 10.5 is refused.
    if (!isNumber || !v || !(n > *v)) return std::nullopt;
    return LpIntervalRefusal{QString::fromLatin1(kLpOverValidLimitText), QStringLiteral("1")};
}

std::optional<LpGroupDefault> lpGroupSelectDefault(const QString& validText) {
    if (!validText.isEmpty()) return std::nullopt;
    return LpGroupDefault{};
}

LpBeginLists lpBeginLists(double beginCount) {
    LpBeginLists lists;
    lists.beginCount = beginCount == 0 ? 1 : beginCount;
    const double n = std::isfinite(lists.beginCount) ? std::round(lists.beginCount) : 0;
    // Clamping comes before the cast because converting a double outside the int range is
    // undefined. A count of 2.5 lists 1 to 3; a negative one lists nothing and selects -1.
    lists.items = numberTexts(1, static_cast<int>(std::clamp(n, 0.0, double(kMaxListed))));
    lists.selectIndex = lists.items.isEmpty() ? -1 : 0;
    return lists;
}

} // namespace kv

/*
 * Words the offered line speeds for messages and tests display item codes against the ranges the
 * meter accepts.
 */
#include "settings/setting_lists.h"

namespace kv {

QString baudRateChoices() {
    QString out;
    for (std::size_t i = 0; i < kBaudRates.size(); ++i) {
        // Three speeds would read "a, b or c".
        if (i > 0)
            out += i + 1 == kBaudRates.size() ? QStringLiteral(" or ") : QStringLiteral(", ");
        out += QString::number(kBaudRates[i]);
    }
    return out;
}

bool isDisplayItemCode(int code) {
    return (code >= 0 && code <= 10) || code == 12 || (code >= 101 && code <= 140);
}

} // namespace kv

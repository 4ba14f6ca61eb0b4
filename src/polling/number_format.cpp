#include "polling/number_format.h"

#include <algorithm>
#include <cmath>

namespace kv {

QString formatFixed(double value, int decimals, QChar decimalSeparator) {
    if (!std::isfinite(value)) return QString::number(value, 'f', 0);
    // QString::number never groups digits and rounds the exact binary value,
    // so 59.996 gives "60.00" and 2.675 (really 2.67499...) gives "2.67".
    QString text = QString::number(value, 'f', std::max(decimals, 0));
    if (text.startsWith(u'-') &&
        std::all_of(text.cbegin() + 1, text.cend(), [](QChar c) { return c == u'0' || c == u'.'; }))
        text.remove(0, 1);
    const qsizetype dot = text.indexOf(u'.');
    if (dot >= 0) text[dot] = decimalSeparator;
    return text;
}

} // namespace kv

#include "settings/setting_lists.h"

namespace kv {

QStringList numberTexts(int first, int last) {
    QStringList out;
    for (int n = first; n <= last; ++n)
        out << QString::number(n);
    return out;
}

QStringList displayItemCodes() {
    return numberTexts(0, 10) + QStringList{QStringLiteral("12")} + numberTexts(101, 140);
}

QStringList lpIntervalTexts() {
    return {QStringLiteral("1"),  QStringLiteral("5"),  QStringLiteral("10"),
            QStringLiteral("15"), QStringLiteral("30"), QStringLiteral("60")};
}

} // namespace kv

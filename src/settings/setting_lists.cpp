#include "settings/setting_lists.h"

namespace kv {

QStringList wiringSettingTexts() {
    return {QStringLiteral("Auto"),     QStringLiteral("1P2W"),     QStringLiteral("1P3W"),
            QStringLiteral("3P3W 2CT"), QStringLiteral("3P3W 3CT"), QStringLiteral("3P4W")};
}

bool isDisplayItemCode(int code) {
    return (code >= 0 && code <= 10) || code == 12 || (code >= 101 && code <= 140);
}

} // namespace kv

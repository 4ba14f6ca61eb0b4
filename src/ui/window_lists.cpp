/*
 * Builds the entry and reference texts of the window's lists by walking ranges of codes, both ends
 * included. linesText() joins such lines into one text.
 */
#include "ui/window_lists.h"

#include "loadprofile/lp_csv.h"
#include "meter/meter_code_texts.h"
#include "settings/setting_lists.h"

namespace kv {

// A first above last gives an empty list.
QStringList numberTexts(int first, int last) {
    QStringList out;
    for (int n = first; n <= last; ++n)
        out << QString::number(n);
    return out;
}

QStringList displayItemCodes() {
    QStringList out;
    for (int code = 0; code <= 140; ++code)
        if (isDisplayItemCode(code)) out << QString::number(code);
    return out;
}

QStringList loadProfileItemLines() {
    QStringList lines;
    for (int code = 1; code <= 14; ++code)
        lines << QStringLiteral("%1 : %2").arg(code).arg(lpChannelName(code));
    return lines;
}

QStringList displayItemLines() {
    QStringList lines;
    // The name is dereferenced unchecked, so the ranges passed in may hold only codes that have
    // one.
    const auto add = [&lines](int first, int last) {
        for (int code = first; code <= last; ++code)
            lines << QStringLiteral("%1 : %2").arg(code).arg(*displayItemName(code));
    };
    add(1, 10);
    // The reference list's own text for code 12, cut short as the meter has it;
    // code 11 has no line.
    lines << QStringLiteral("12 : Modbus Stop Bi");
    // 10 lines, the one for code 12 and these 39 make 50.
    add(101, 139);
    return lines;
}

QString linesText(const QStringList& lines) {
    QString out;
    for (const QString& line : lines)
        out += line + QLatin1Char('\n');
    return out;
}

} // namespace kv

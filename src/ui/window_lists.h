#pragma once

#include <QString>
#include <QStringList>

namespace kv {

// Entry texts of the window's lists: plain decimal, no leading zeros.
QStringList numberTexts(int first, int last);

// Display item codes the meter accepts: 0..10, 12, 101..140 (no 11).
QStringList displayItemCodes();

// The reference lines shown by the two item lists.
QStringList loadProfileItemLines(); // 14 channel item codes
QStringList displayItemLines();     // 50 display item codes

// Lines as one text, each line ended, as the lists show them.
QString linesText(const QStringList& lines);

} // namespace kv

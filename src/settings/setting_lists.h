#pragma once

#include <QString>
#include <QStringList>

namespace kv {

// Entry texts of the window's lists: plain decimal, no leading zeros.
QStringList numberTexts(int first, int last);

// Display item codes the meter accepts: 0..10, 12, 101..140 (no 11).
QStringList displayItemCodes();

// The entries of a group's interval list (minutes).
QStringList lpIntervalTexts();

} // namespace kv

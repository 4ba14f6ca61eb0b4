#pragma once

#include "settings/setting_lists.h"

#include <QString>
#include <QStringList>

namespace kv {

// The reference lines shown by the two item lists.
QStringList loadProfileItemLines(); // 14 channel item codes
QStringList displayItemLines();     // 50 display item codes

// Lines as one text, each line ended, as the lists show them.
QString linesText(const QStringList& lines);

} // namespace kv

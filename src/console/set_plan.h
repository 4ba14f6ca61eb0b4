#pragma once

#include "console/console_args.h"
#include "meter/meter_values.h"
#include "polling/pending_flags.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kv::console {

// The window's name for a command (its button's caption), for the console's lines.
QString settingName(PendingCommand command);

// The flags `set` raises for one pass; the display items go one a pass (the
// window sends one per press), so Flag_Display_Item is left to the caller.
PendingFlags setFlags(const SetArgs& set);

// A group's whole setting block as the window's lists hold it: counter,
// interval, then every channel; channels not given keep what the meter has.
// `group` 0 or 1.
QStringList groupSettingTexts(const QStringList& given, const MeterValues& current, int group);

// What the meter should hold once the writes are done.
struct SetExpectation {
    SetArgs set;
    QStringList group1Texts; // as groupSettingTexts
    QStringList group2Texts;
    QDateTime clockWritten; // the time sent to the meter
    qint64 msSinceClockWrite = 0;
};

// One line for each setting the meter does not hold as written, naming it
// with what was written and what was read back; empty when all agree. The
// clears are not read back (they leave nothing to compare).
QStringList readBackDifferences(const SetExpectation& expected, const MeterValues& after);

} // namespace kv::console

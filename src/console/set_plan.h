#pragma once

#include "console/console_args.h"
#include "meter/meter_values.h"
#include "settings/pending_flags.h"
#include "settings/setting_commands.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

namespace kv::console {

// The window's name for a command (its button's caption), for the console's lines.
QString settingName(PendingCommand command);

// The window's controls as `set`'s options fill them, by design name, for the
// commands' writers. The groups' blocks need the meter's channels first
// (groupInputs), and the display items go one a pass (displayInputs).
NamedInputs setInputs(const SetArgs& set);
// `texts` as groupSettingTexts gives them, for group `group` 0 or 1.
NamedInputs groupInputs(int group, const QStringList& texts);
// The display item `item` (position index, item code text).
NamedInputs displayInputs(const std::pair<int, QString>& item);

// The flags `set` raises: every command whose controls `named` fills, and the
// clock write and the clears it names.
PendingFlags setFlags(const SetArgs& set, const NamedInputs& named);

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
    // What went out, by command: the ratios and the address are compared as
    // sent, not checked again from the option's text.
    QMap<PendingCommand, SettingWrite> written;
};

// One line for each setting the meter does not hold as written, naming it
// with what was written and what was read back; empty when all agree. The
// clears are not read back (they leave nothing to compare).
QStringList readBackDifferences(const SetExpectation& expected, const MeterValues& after);

} // namespace kv::console

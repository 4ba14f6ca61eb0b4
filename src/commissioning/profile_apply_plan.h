#pragma once

#include "commissioning/profile_diff.h"
#include "settings/pending_flags.h"

#include <QString>
#include <vector>

namespace kv {

// The window's command that writes a row (a group's three rows share one).
PendingCommand commandOf(SettingRef ref);

// The chosen rows in the passes that write them. Each step's commands are
// raised together and go out in the poll pass's own order. The first step has
// every chosen row but the line settings and the display positions after the
// first; each further display position is a step of its own, because the
// window writes one position per command; the line settings (address, baud
// rate, stop bits) are the last step, raised once the meter has confirmed the
// rest, because they change how the tool reaches it.
std::vector<std::vector<SettingRef>> applySteps(const std::vector<SettingRef>& chosen);

// The settings the window's controls must hold for the chosen rows: the
// meter's present settings with the chosen rows taken from the profile (a
// group's block is written whole, so its unchosen parts keep the meter's).
ProfileSettings plannedSettings(const ProfileSettings& meterNow, const ProfileSettings& profile,
                                const std::vector<SettingRef>& chosen);

// The load-profile groups (0, 1) whose block the chosen rows write with a new
// data counter or a new interval: a meter may delete such a group's stored
// intervals (the simulated meter does, on either change).
std::vector<int> groupsThatMayClear(const ProfileSettings& meterNow, const ProfileSettings& planned,
                                    const std::vector<SettingRef>& chosen);

// The one question before a profile apply writes such groups: each group with
// what changes ("Group 2: interval 60 -> 30 min").
QString clearingQuestion(const ProfileSettings& meterNow, const ProfileSettings& planned,
                         const std::vector<int>& groups);

} // namespace kv

#pragma once

#include "commissioning/profile_diff.h"
#include "console/console_args.h"

#include <vector>

namespace kv::console {

// The rows `profile apply` writes: every row in which the meter differs from
// the profile, but the line settings. A profile taken from one meter names
// that meter's address; written to fifty meters it would put them all at
// one address, so the console leaves the line settings to `set`.
std::vector<SettingRef> profileRowsToApply(const ProfileSettings& meterNow,
                                           const ProfileSettings& profile);

// The line settings in which the meter differs from the profile (not written).
std::vector<SettingRef> lineRowsLeftOut(const ProfileSettings& meterNow,
                                        const ProfileSettings& profile);

// The `set` arguments that write the chosen rows of `planned` (as
// plannedSettings() gives it) with the texts the window's controls would hold.
SetArgs setArgsForProfile(const ProfileSettings& planned, const std::vector<SettingRef>& chosen);

} // namespace kv::console

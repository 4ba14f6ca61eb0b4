#pragma once

#include "commissioning/profile_data.h"
#include "meter/meter_values.h"
#include "meter/pass_readings.h"

#include <optional>

namespace kv {

// The settings a complete poll pass read; nothing when the pass was not
// complete (every setting comes from reads 1 to 9).
std::optional<ProfileSettings> settingsFromPass(const MeterValues& pass);
std::optional<ProfileSettings> settingsFromPass(const PassReadings& pass);

// The profile of the meter as `pass` read it, stamped with `savedAt` and the
// tool's version.
std::optional<SettingsProfile> profileFromPass(const MeterValues& pass, const QDateTime& savedAt,
                                               const QString& toolVersion);
std::optional<SettingsProfile> profileFromPass(const PassReadings& pass, const QDateTime& savedAt,
                                               const QString& toolVersion);

} // namespace kv

#pragma once

#include "commissioning/profile_data.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace kv {

// The profile file's format (docs/profile-schema.md).
inline const QString kProfileFormat = QStringLiteral("kv4870-settings-profile");
inline constexpr int kProfileVersion = 1;
// A real profile is about 2 KB; anything far beyond is not one.
inline constexpr qsizetype kProfileMaxBytes = 64 * 1024;

// Why a file is not a profile: the field (a JSON path such as
// "settings.loadProfileGroup1.channels[3]", or "file") and what is wrong.
struct ProfileError {
    QString field;
    QString message;
    QString text() const { return field + QStringLiteral(": ") + message; }
};

struct ProfileReadResult {
    std::optional<SettingsProfile> profile; // set when the file is a good profile
    ProfileError error;                     // otherwise
};

QByteArray profileToJson(const SettingsProfile& profile);

// Reads a profile file's bytes. Every setting must be present and within the
// ranges the window's own lists and entry checks allow; anything else (not
// JSON, another format or version, an unknown or missing field, a value out
// of range, an oversized file) gives the first fault found.
ProfileReadResult readProfile(QByteArrayView bytes);

// Checks settings from anywhere (a file, a meter) against the same ranges;
// nothing when they pass. Fields are named as in the file, under "settings.".
std::optional<ProfileError> checkProfileSettings(const ProfileSettings& settings);

} // namespace kv

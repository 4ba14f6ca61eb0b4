#pragma once

#include "commissioning/profile_json.h"

#include <QString>
#include <optional>

namespace kv {

// Reads a profile file; a file that cannot be read, or is too big to be a
// profile (not read at all then), is an error of the field "file".
ProfileReadResult readProfileFile(const QString& path);

// Writes the file whole or not at all; the reason when it failed.
std::optional<QString> writeProfileFile(const QString& path, const SettingsProfile& profile);

// A file name for the profile of meter `serial` saved at `when`.
QString profileFileName(const QString& serial, const QDateTime& when);

} // namespace kv

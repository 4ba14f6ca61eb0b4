#pragma once

#include <QString>

class QWidget;

namespace kv {

class MainWindow;
class ProfileSession;

// Tools > "Save settings from meter…", "Apply settings to meter…", "Compare…".
void installSettingsProfiles(MainWindow& window);

// Saves the meter's settings from the last complete pass to `path`; on
// failure (no pass yet, a setting a profile cannot hold, the file) shows why
// and returns false.
bool saveMeterProfile(ProfileSession& session, QWidget* parent, const QString& path);

} // namespace kv

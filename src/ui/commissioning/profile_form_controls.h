#pragma once

#include "commissioning/profile_data.h"
#include "settings/pending_flags.h"

#include <QString>
#include <optional>

namespace kv {

class MainForm;

// Puts into the window's controls what `command`'s writer reads, so that it
// writes `planned` (for the display item, position `displayPosition`, 0-based).
// Returns why not when a control does not offer the value.
std::optional<QString> setControlsFor(MainForm& form, PendingCommand command,
                                      const ProfileSettings& planned, int displayPosition);

// Presses the window's own button for `command`: its checks and questions run
// and, when they pass, it raises the command's pending flag.
void pressButtonFor(MainForm& form, PendingCommand command);

} // namespace kv

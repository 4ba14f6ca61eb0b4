#pragma once

#include "settings/pending_flags.h"

#include <QString>

namespace kv {

// The command as the operator knows it: the caption of the button that raised it.
QString pendingCommandName(PendingCommand command);

// The status text for a command whose write was cut off by going off line:
// the request may or may not have reached the meter.
QString droppedCommandText(PendingCommand command);

// What follows the give-up text when the meter at `address` answered the
// command's write with exception `code`.
QString refusedCommandText(PendingCommand command, int address, int code);

} // namespace kv

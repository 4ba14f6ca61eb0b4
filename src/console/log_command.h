#pragma once

#include <QStringList>

namespace kv::console {

// kv4870 log: its own options (`arguments` as main() gets them, "log"
// second). Returns the exit code.
int runLogCommand(const QStringList& arguments);

} // namespace kv::console

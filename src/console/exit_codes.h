#pragma once

namespace kv::console {

// The exit codes of kv4870, as its help and the README list them.
enum ExitCode : int {
    kExitDone = 0,
    kExitDiffers = 1,     // profile diff: the meter's settings differ from the file's
    kExitUsage = 2,       // bad command line or value
    kExitPort = 3,        // the port cannot be opened
    kExitNoReply = 4,     // the meter did not answer; the link gave up
    kExitRefused = 5,     // exception reply, or the read-back differs
    kExitFile = 6,        // the output file cannot be written or resumed
    kExitInterrupt = 130, // SIGINT or SIGTERM (128 + 2): stopped cleanly
};

} // namespace kv::console

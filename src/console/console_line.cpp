// The console's words for a line session: the error line of a port that
// cannot be opened, and the exit code of what failed.
#include "console/commands.h"
#include "console/exit_codes.h"
#include "ports/line_session.h"

namespace kv::console {

bool openPort(LineSession& session, const ConsoleOutput& io) {
    if (io.trace) session.setObserver(io.trace);
    QString error;
    if (session.open(error)) return true;
    io.error(error);
    return false;
}

int failureExitCode(const LineSession& session) {
    switch (session.failure()) {
    case LineFailure::Removed:
        return kExitPort;
    case LineFailure::Refused:
        return kExitRefused;
    case LineFailure::NoReply:
        break;
    }
    return kExitNoReply;
}

} // namespace kv::console

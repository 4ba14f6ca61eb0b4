#pragma once

#include "console/console_args.h"
#include "modbus/link_observer.h"

#include <QByteArray>
#include <functional>

namespace kv {
class LineSession;
} // namespace kv

namespace kv::console {

// Where a command's output goes: stdout bytes, one stderr line, and whether
// stderr is a terminal (for progress lines).
struct ConsoleOutput {
    std::function<void(const QByteArray&)> out;
    std::function<void(const QString&)> error;    // one line, no line end
    std::function<void(const QString&)> progress; // rewrites the terminal's line
    bool progressShown = false;
    // -v: the steps on stderr, one line each (empty unless asked for), and
    // the link's frames (nullptr unless asked for).
    std::function<void(const QString&)> verbose;
    LinkObserver* trace = nullptr;
};

// Opens the session's port; false once the error line is out.
bool openPort(LineSession& session, const ConsoleOutput& io);
// The exit code of what made a pass or write fail (LineSession::failure()).
int failureExitCode(const LineSession& session);

// Each runs its command to the end and returns the exit code.
int runRead(const ConsoleArgs& args, const ConsoleOutput& io);
int runSet(const ConsoleArgs& args, const ConsoleOutput& io);
int runLp(const ConsoleArgs& args, const ConsoleOutput& io);
int runScan(const ConsoleArgs& args, const ConsoleOutput& io);
int runMonitor(const ConsoleArgs& args, const ConsoleOutput& io);
int runExport(const ConsoleArgs& args, const ConsoleOutput& io);
int runProfile(const ConsoleArgs& args, const ConsoleOutput& io);

} // namespace kv::console

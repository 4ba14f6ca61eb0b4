/*
 * Carries SIGINT and SIGTERM from a signal handler into the Qt event loop through a pipe. The
 * handler writes the signal's number as one byte, the notifier wakes the loop, and onReadable
 * stores the number and emits stopRequested.
 */
#include "console/stop_signals.h"

#include <QSocketNotifier>
#include <csignal>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kv::console {

namespace {
#ifdef Q_OS_UNIX
// The write end of the self-pipe: a signal handler can reach nothing else.
int gSignalPipe[2] = {-1, -1};

extern "C" void onStopSignal(int number) {
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const auto n = ::write(gSignalPipe[1], &byte, 1);
}
#endif
} // namespace

StopSignals::StopSignals() {
#ifdef Q_OS_UNIX
    // Without a pipe no handler is installed, so the signals keep the action they had.
    if (::pipe(gSignalPipe) != 0) return;
    // Non-blocking, so the handler cannot hang on a full pipe and the reading loop ends on an
    // empty one.
    for (int fd : gSignalPipe)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    notifier_ = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &StopSignals::onReadable);
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#endif
}

StopSignals::~StopSignals() {
#ifdef Q_OS_UNIX
    // The handlers go first, so none can write to a closed pipe.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    notifier_.reset();
    for (int& fd : gSignalPipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
#endif
}

void StopSignals::onReadable() {
#ifdef Q_OS_UNIX
    char byte = 0;
    // Empties the pipe but keeps the first signal's number.
    while (::read(gSignalPipe[0], &byte, 1) == 1)
        if (signal_ == 0) signal_ = byte;
    emit stopRequested();
#endif
}

} // namespace kv::console

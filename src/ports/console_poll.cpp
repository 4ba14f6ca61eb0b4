/*
 * Runs one poll pass on demand: the session is made ready, the cycle ticks once, and the readings
 * the host kept are returned.
 */
#include "ports/console_poll.h"

namespace kv {

ConsolePoller::ConsolePoller(LineSession& session, ConsolePollHost::Writer writer)
    : session_(session), host_(std::move(writer)),
      cycle_(session.link(), session.isOnLine(), session.address(), flags_, displayItemRefresh_,
             host_) {}

PassReadings ConsolePoller::pass() {
    session_.clearOutcome();
    if (!session_.isOnLine()) session_.goOnLineAgain();
    // If the tick never reaches passEnded(), the caller gets empty readings, not the previous
    // pass's.
    host_.forget();
    cycle_.tick();
    return host_.last();
}

} // namespace kv

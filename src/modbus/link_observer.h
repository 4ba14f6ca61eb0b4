#pragma once

#include "modbus/frames.h"
#include "modbus/timing.h"

#include <QByteArray>

namespace kv {

// Watches the link's transactions, for the traffic monitor and the link
// statistics. Every call runs on the link's thread, at the moment it happens,
// with the link's own clock. The link behaves the same with or without one.
class LinkObserver {
  public:
    virtual ~LinkObserver() = default;

    // A request went out; `attempt` counts from 1 to ModbusLink::kAttempts.
    virtual void requestSent(const QByteArray& frame, int attempt, const ClockReading& at) = 0;
    // The reply's expected length arrived and was checked. `reply` holds
    // exactly what the port gave.
    virtual void replyReceived(const QByteArray& reply, ReplyCheck check,
                               const ClockReading& at) = 0;
    // The attempt's time ran out; `partial` holds what came meanwhile (an
    // exception reply, a truncated one, noise, or nothing).
    virtual void attemptTimedOut(const QByteArray& partial, int attempt,
                                 const ClockReading& at) = 0;
    // The last attempt failed: the transaction gives up.
    virtual void gaveUp(const ClockReading& at) = 0;
};

} // namespace kv

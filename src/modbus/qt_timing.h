#pragma once

#include "modbus/timing.h"

#include <QSocketNotifier>
#include <QTimer>
#include <memory>

namespace kv {

// The monotonic clock of the machine: milliseconds truncated to 32 bits, and
// the microseconds past them.
class SteadyClock final : public Clock {
  public:
    std::uint32_t nowMs() override;
    ClockReading now() override;
    bool countsMicroseconds() const override { return true; }
};

// Runs the pending events of the calling thread's event loop; when none are
// pending it sleeps in the event dispatcher until one arrives or the given
// time has passed. A wait therefore costs no CPU while the meter is silent.
class QtEventPump final : public EventPump {
  public:
    QtEventPump();
    ~QtEventPump() override;
    void runPending(std::uint32_t maxSleepMs) override;
    void runPendingUs(std::uint32_t maxSleepUs) override;

  private:
    bool armWakeUp(std::uint32_t us);
    void disarmWakeUp();

    QTimer wake_; // where no timer file descriptor is available
    int timerFd_ = -1;
    std::unique_ptr<QSocketNotifier> timerNotifier_;
    bool timerFired_ = false;
};

} // namespace kv

#pragma once

#include "modbus/timing.h"

#include <QTimer>

namespace kv {

// The monotonic millisecond counter of the machine, truncated to 32 bits.
class SteadyClock final : public Clock {
  public:
    std::uint32_t nowMs() override;
};

// Runs the pending events of the calling thread's event loop; when none are
// pending it sleeps in the event dispatcher until one arrives or maxSleepMs
// pass. A wait therefore costs no CPU while the meter is silent.
class QtEventPump final : public EventPump {
  public:
    QtEventPump();
    void runPending(std::uint32_t maxSleepMs) override;

  private:
    QTimer wake_;
};

} // namespace kv

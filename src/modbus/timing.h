#pragma once

#include <cstdint>

namespace kv {

// A free-running 32-bit millisecond counter. It wraps; elapsed times are
// always taken modulo 2^32.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::uint32_t nowMs() = 0;
};

// Runs the pending window events. When nothing is pending it may sleep until
// the next event arrives, but not longer than maxSleepMs, so waits never spin.
class EventPump {
  public:
    virtual ~EventPump() = default;
    virtual void runPending(std::uint32_t maxSleepMs) = 0;
};

inline std::uint32_t elapsedMs(std::uint32_t now, std::uint32_t start) {
    return static_cast<std::uint32_t>(now - start);
}

} // namespace kv

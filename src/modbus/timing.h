#pragma once

#include <cstdint>

namespace kv {

// One reading of the clock: the millisecond count and how far into that
// millisecond the reading was taken.
struct ClockReading {
    std::uint32_t ms = 0;
    std::uint32_t subUs = 0; // 0..999
};

// A free-running 32-bit millisecond counter. It wraps; elapsed times are
// always taken modulo 2^32.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::uint32_t nowMs() = 0;
    // The same count with the microseconds past it. A clock that only counts
    // whole milliseconds reports 0 there.
    virtual ClockReading now() { return {nowMs(), 0}; }
    virtual bool countsMicroseconds() const { return false; }
};

// Runs the pending window events. When nothing is pending it may sleep until
// the next event arrives, but not longer than the given time, so waits never
// spin.
class EventPump {
  public:
    virtual ~EventPump() = default;
    virtual void runPending(std::uint32_t maxSleepMs) = 0;
    // The same with the sleep bounded in microseconds; a pump that sleeps
    // whole milliseconds rounds up.
    virtual void runPendingUs(std::uint32_t maxSleepUs) { runPending((maxSleepUs + 999) / 1000); }
};

inline std::uint32_t elapsedMs(std::uint32_t now, std::uint32_t start) {
    return static_cast<std::uint32_t>(now - start);
}

// Microseconds from `start` to `now`; meaningful while the millisecond counts
// are less than about 2^31 apart.
inline std::int64_t elapsedUs(const ClockReading& now, const ClockReading& start) {
    return static_cast<std::int64_t>(elapsedMs(now.ms, start.ms)) * 1000 +
           static_cast<std::int64_t>(now.subUs) - static_cast<std::int64_t>(start.subUs);
}

// `r` moved on by `us` microseconds.
inline ClockReading later(const ClockReading& r, std::uint64_t us) {
    const std::uint64_t sub = r.subUs + us;
    return {static_cast<std::uint32_t>(r.ms + sub / 1000), static_cast<std::uint32_t>(sub % 1000)};
}

} // namespace kv

#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kv::sim {

// A local date and time. Times are counted as "local seconds": seconds since
// 1970-01-01 00:00:00 of the local wall clock, so no time zone enters the maths.
struct CivilTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 4; // 0 = Sunday
};

CivilTime civilFromSeconds(std::int64_t localSeconds);
// Empty when the fields are not a real date and time.
std::optional<std::int64_t> secondsFromCivil(int year, int month, int day, int hour, int minute,
                                             int second);
// "YYYY-MM-DD HH:MM:SS" or "YYYY-MM-DDTHH:MM:SS" (seconds optional).
std::optional<std::int64_t> parseCivil(std::string_view text);
// The PC's clock as local seconds.
std::int64_t localNowSeconds();

} // namespace kv::sim

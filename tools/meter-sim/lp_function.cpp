/*
 * Computes load-profile values, stamps and day counts from the arguments alone, without stored
 * records.
 */
#include "lp_function.h"

namespace kv::sim {

float lpValue(int group, int interval, int channel) {
    return static_cast<float>(100 * channel + 10 * group) +
           static_cast<float>(interval % 160) / 16.0f;
}

CivilTime lpStamp(std::int64_t baseLocalSeconds, int intervalMinutes, int interval) {
    return civilFromSeconds(baseLocalSeconds +
                            static_cast<std::int64_t>(interval - 1) * intervalMinutes * 60);
}

int lpBeginCount(std::int64_t baseLocalSeconds, int intervalMinutes, int validCount) {
    if (validCount < 1) return 0;
    constexpr std::int64_t kDay = 86400;
    // Rounds down also before the epoch: second -1 belongs to day -1, not day 0.
    const auto dayOf = [](std::int64_t s) { return s >= 0 ? s / kDay : (s - kDay + 1) / kDay; };
    const std::int64_t last =
        baseLocalSeconds + static_cast<std::int64_t>(validCount - 1) * intervalMinutes * 60;
    // From midnight, 96 intervals of 15 minutes end with the stamp 23:45 and touch one day; a 97th
    // makes it two.
    return static_cast<int>(dayOf(last) - dayOf(baseLocalSeconds) + 1);
}

} // namespace kv::sim

#pragma once

#include "civil_time.h"

#include <cstdint>

namespace kv::sim {

// What the simulated meter has recorded, as fixed functions that a test can
// compute without the meter. Groups are 1 and 2, intervals and channels count
// from 1.

// 100 * channel + 10 * group + (interval mod 160) / 16. A multiple of 1/16
// below 1300: exact as a single-precision float and exact with four decimals.
float lpValue(int group, int interval, int channel);

// Interval n is stamped base + (n - 1) * interval length.
CivilTime lpStamp(std::int64_t baseLocalSeconds, int intervalMinutes, int interval);

// The begin count: how many calendar days the valid intervals touch (0 when none).
int lpBeginCount(std::int64_t baseLocalSeconds, int intervalMinutes, int validCount);

} // namespace kv::sim

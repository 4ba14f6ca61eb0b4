#pragma once

#include <cstddef>
#include <cstdint>

namespace kv::sim {

// Serial line timing in nanoseconds. A character of 8N1 is 10 bit times
// (start, 8 data, stop), of 8N2 11.
std::int64_t charTimeNs(int baud, int stopBits);

// The silence that ends a frame: 3.5 characters, and at least 1.75 ms as RTU
// fixes it for fast lines.
std::int64_t frameGapNs(int baud, int stopBits);

// How many of `total` bytes sent from `startNs` on have fully left the line
// (their stop bit is over) at `nowNs`. charNs 0 sends everything at once.
std::size_t bytesOnWire(std::int64_t startNs, std::int64_t charNs, std::size_t total,
                        std::int64_t nowNs);

// When byte number `index` (from 0) has fully left the line.
std::int64_t byteDoneNs(std::int64_t startNs, std::int64_t charNs, std::size_t index);

} // namespace kv::sim

/*
 * Integer arithmetic for when bytes and frames end on a serial line, built on the duration of one
 * character.
 */
#include "line_timing.h"

#include <algorithm>

namespace kv::sim {

std::int64_t charTimeNs(int baud, int stopBits) {
    return (1 + 8 + stopBits) * 1'000'000'000LL / baud;
}

std::int64_t frameGapNs(int baud, int stopBits) {
    // At 19200 8N1 a character takes 520833 ns, so the gap is 1822915 ns, just above the floor.
    return std::max<std::int64_t>(charTimeNs(baud, stopBits) * 7 / 2, 1'750'000);
}

std::size_t bytesOnWire(std::int64_t startNs, std::int64_t charNs, std::size_t total,
                        std::int64_t nowNs) {
    if (nowNs < startNs) return 0;
    if (charNs <= 0) return total;
    return std::min<std::size_t>(total, static_cast<std::size_t>((nowNs - startNs) / charNs));
}

std::int64_t byteDoneNs(std::int64_t startNs, std::int64_t charNs, std::size_t index) {
    return startNs + static_cast<std::int64_t>(index + 1) * std::max<std::int64_t>(charNs, 0);
}

} // namespace kv::sim

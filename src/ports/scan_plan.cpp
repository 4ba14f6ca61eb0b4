/*
 * Expands a scan plan into an ordered list of probes and estimates how long they take. The
 * estimate has two parts: a floor summed over the probes as if each met silence, and a correction
 * that scales the remaining floor by the pace seen so far.
 */
#include "ports/scan_plan.h"

#include "modbus/modbus_link.h"
#include "modbus/port_names.h"

namespace kv {

namespace {
constexpr int kRequestBytes = 8; // a read request
} // namespace

std::vector<ScanCombination> scanCombinations(const ScanPlan& plan) {
    std::vector<ScanCombination> out;
    if (plan.firstAddress > plan.lastAddress) return out;
    if (plan.network) {
        const int baud = plan.bauds.empty() ? 19200 : plan.bauds.front();
        const int stop = plan.stopBits.empty() ? 1 : plan.stopBits.front();
        for (int a = plan.firstAddress; a <= plan.lastAddress; ++a)
            out.push_back({a, baud, stop});
        return out;
    }
    for (int baud : plan.bauds)
        for (int stop : plan.stopBits)
            for (int a = plan.firstAddress; a <= plan.lastAddress; ++a)
                out.push_back({a, baud, stop});
    return out;
}

QString scanLineSettings(const ScanCombination& c) {
    return lineSettingsText(c.baud, c.stopBits);
}

// The sum is in microseconds, hence the factor 1000 on both millisecond terms; they are widened to
// 64 bits before multiplying.
std::int64_t silentProbeUs(const ScanCombination& c, std::uint32_t allowanceMs) {
    return std::int64_t{ModbusLink::kSilenceMs} * 1000 +
           lineTimeUs(parseLineSettings(scanLineSettings(c)), kRequestBytes) +
           std::int64_t{allowanceMs} * 1000;
}

std::int64_t scanFloorUs(const std::vector<ScanCombination>& all, std::size_t from,
                         std::uint32_t allowanceMs) {
    std::int64_t sum = 0;
    for (std::size_t i = from; i < all.size(); ++i)
        sum += silentProbeUs(all[i], allowanceMs);
    return sum;
}

std::int64_t scanTimeLeftUs(std::int64_t floorDoneUs, std::int64_t elapsedUs,
                            std::int64_t floorLeftUs) {
    // Before any floor is done there is nothing to divide by, and a scan running ahead of its
    // floor is not extrapolated to less than the floor.
    if (floorDoneUs <= 0 || elapsedUs <= floorDoneUs) return floorLeftUs;
    // Multiplying first keeps the integer ratio from being cut to a whole number: 2 s of floor
    // done in 3 s with 4 s left gives 6 s.
    return floorLeftUs * elapsedUs / floorDoneUs;
}

} // namespace kv

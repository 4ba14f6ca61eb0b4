#pragma once

#include "settings/setting_lists.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace kv {

// What a meter search tries: every ticked line setting with every address of
// the range, on one port.
struct ScanPlan {
    int portNumber = 3;
    QString device; // the device path the user gave, for the summary; empty: "port N"
    int firstAddress = 1;
    int lastAddress = 250;
    std::vector<int> bauds{kBaudRates.begin(), kBaudRates.end()};
    std::vector<int> stopBits{1, 2};
    // The meter's turnaround allowed after the request has gone out.
    std::uint32_t allowanceMs = 50;
    // Behind a gateway: only the unit ids count, the gateway's serial side
    // has its own line settings.
    bool network = false;
    bool operator==(const ScanPlan&) const = default;
};

struct ScanCombination {
    int address = 0;
    int baud = 0;
    int stopBits = 0;
    bool operator==(const ScanCombination&) const = default;
};

// Line setting by line setting (in the plan's order), each with every
// address: the port's settings change only between the runs. Empty when the
// range is reversed or nothing is ticked. On a network every address once,
// with the first line setting ticked (19200, 1 when none is).
std::vector<ScanCombination> scanCombinations(const ScanPlan& plan);
// "9600,n,8,2"
QString scanLineSettings(const ScanCombination& c);
// The least time one probe that meets silence takes: the silence before the
// request, the request's bytes at its rate and the allowance.
std::int64_t silentProbeUs(const ScanCombination& c, std::uint32_t allowanceMs);
// The sum of silentProbeUs over combinations [from, end).
std::int64_t scanFloorUs(const std::vector<ScanCombination>& all, std::size_t from,
                         std::uint32_t allowanceMs);
// The time left: the floor still ahead, stretched by how far the probes so
// far took longer than their floor.
std::int64_t scanTimeLeftUs(std::int64_t floorDoneUs, std::int64_t elapsedUs,
                            std::int64_t floorLeftUs);

} // namespace kv

#pragma once

#include "meter/register_map.h"

#include <QtGlobal>

namespace kv {

// Where each value stands in the poll block (reads 1 to 5 one after the
// other), worked out from the register map so that no offset is written twice.

constexpr qsizetype pollBlockBytes() {
    qsizetype bytes = 0;
    for (int i = 0; i < reg::kPollBlockReads; ++i)
        bytes += 2 * reg::kPollReads[i].count;
    return bytes;
}

// Reads 1 to 5: 100 + 50 + 20 + 90 + 22 registers.
inline constexpr qsizetype kPollBlockBytes = pollBlockBytes();

// The byte of the poll block that holds the high byte of register `address`
// read with `functionCode`; -1 when no read of the block brings it.
constexpr qsizetype pollBlockByte(std::uint8_t functionCode, std::uint16_t address) {
    qsizetype before = 0;
    for (int i = 0; i < reg::kPollBlockReads; ++i) {
        const RegisterSpan& r = reg::kPollReads[i];
        if (r.functionCode == functionCode && address >= r.start && address < r.start + r.count)
            return before + 2 * (address - r.start);
        before += 2 * r.count;
    }
    return -1;
}

// The first byte of `span` in the poll block; refuses to compile for a span
// the block does not hold whole and in one run.
consteval qsizetype pollBlockOffset(const RegisterSpan& span) {
    const qsizetype first = pollBlockByte(span.functionCode, span.start);
    const qsizetype last = pollBlockByte(span.functionCode, span.start + span.count - 1);
    if (first < 0 || last != first + 2 * (span.count - 1)) throw "not in the poll block";
    return first;
}

namespace block {
// Holding registers 4131..4136 (low bytes): year of the century, month, day,
// hour, minute, second.
inline constexpr qsizetype kClock = pollBlockOffset(reg::kClock);
inline constexpr qsizetype kGroup1 = pollBlockOffset(reg::kGroup1Block);
inline constexpr qsizetype kGroup2 = pollBlockOffset(reg::kGroup2Block);
// Display position p (1..50) is the low byte of the register at kDisplayItems + 2 (p - 1).
inline constexpr qsizetype kDisplayItems = pollBlockOffset(reg::kDisplayItems);
inline constexpr qsizetype kSerial = pollBlockOffset(reg::kSerialNumber);
inline constexpr qsizetype kPhaseVoltages = pollBlockOffset(reg::kPhaseVoltages);
inline constexpr qsizetype kLineVoltages = pollBlockOffset(reg::kLineVoltages);
inline constexpr qsizetype kCurrents = pollBlockOffset(reg::kCurrents);
inline constexpr qsizetype kActivePower = pollBlockOffset(reg::kActivePower);
inline constexpr qsizetype kReactivePower = pollBlockOffset(reg::kReactivePower);
inline constexpr qsizetype kApparentPower = pollBlockOffset(reg::kApparentPower);
inline constexpr qsizetype kPowerFactors = pollBlockOffset(reg::kPowerFactors);
inline constexpr qsizetype kVoltageAngles = pollBlockOffset(reg::kVoltageAngles);
inline constexpr qsizetype kCurrentAngles = pollBlockOffset(reg::kCurrentAngles);
inline constexpr qsizetype kWiringCode = pollBlockOffset(reg::kWiringCode);
inline constexpr qsizetype kPhaseSequence = pollBlockOffset(reg::kPhaseSequence);
inline constexpr qsizetype kEnergies = pollBlockOffset(reg::kEnergies);
inline constexpr qsizetype kLpValidIntervals = pollBlockOffset(reg::kLpValidIntervals);
inline constexpr qsizetype kLpMaxIntervals = pollBlockOffset(reg::kLpMaxIntervals);
inline constexpr qsizetype kLpBeginCounts = pollBlockOffset(reg::kLpBeginCounts);
} // namespace block

} // namespace kv

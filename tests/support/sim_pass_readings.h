#pragma once

#include "meter/pass_readings.h"
#include "meter/register_map.h"
#include "meter_model.h"

#include <QByteArray>

namespace kvtest {

// The data bytes of a simulated meter's registers, high byte first.
inline QByteArray simRegisters(const kv::sim::MeterModel& m, bool holding, int first, int count) {
    QByteArray out;
    for (int r = first; r < first + count; ++r) {
        const std::uint16_t v = holding ? m.holding(std::uint16_t(r)) : m.input(std::uint16_t(r));
        out.append(char(v >> 8)).append(char(v & 0xFF));
    }
    return out;
}

// The nine reads of a whole poll pass (the tool's register map), taken
// straight from the meter's registers (no line in between).
inline kv::PassReadings simPassReadings(const kv::sim::MeterModel& m) {
    const auto read = [&m](const kv::RegisterSpan& r) {
        return simRegisters(m, r.functionCode == kv::kReadHoldingRegisters, r.start, r.count);
    };
    kv::PassReadings p;
    for (int i = 0; i < kv::reg::kPollBlockReads; ++i)
        p.pollBlock += read(kv::reg::kPollReads[std::size_t(i)]);
    p.frequency = read(kv::reg::kFrequency);
    p.phaseEnergy = read(kv::reg::kPhaseEnergy);
    p.ratios = read(kv::reg::kRatios);
    p.ptRatio2 = read(kv::reg::kPtRatio2);
    p.complete = true;
    return p;
}

} // namespace kvtest

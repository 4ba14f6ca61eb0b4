#pragma once

#include "meter_model.h"
#include "polling/pass_readings.h"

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

// The nine reads of a whole poll pass, taken straight from the meter's
// registers (no line in between).
inline kv::PassReadings simPassReadings(const kv::sim::MeterModel& m) {
    kv::PassReadings p;
    p.pollBlock = simRegisters(m, true, 4096, 100) + simRegisters(m, true, 4196, 50) +
                  simRegisters(m, false, 4096, 20) + simRegisters(m, false, 4224, 90) +
                  simRegisters(m, false, 4480, 22);
    p.frequency = simRegisters(m, false, 4222, 2);
    p.phaseEnergy = simRegisters(m, false, 4308, 30);
    p.ratios = simRegisters(m, true, 4129, 2);
    p.ptRatio2 = simRegisters(m, true, 17554, 2);
    p.complete = true;
    return p;
}

} // namespace kvtest

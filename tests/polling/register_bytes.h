#pragma once

#include "meter/pass_readings.h"
#include "modbus/float_codec.h"

#include <QByteArray>
#include <cstdint>

// Builders for reply data as the meter sends it: registers high byte first,
// floats with their low-order register first.
namespace kvtest {

inline void putRegister(QByteArray& bytes, qsizetype hi, std::uint16_t value) {
    bytes[hi] = static_cast<char>(value >> 8);
    bytes[hi + 1] = static_cast<char>(value & 0xFF);
}

inline void putFloat(QByteArray& bytes, qsizetype first, double value) {
    const kv::FourBytes f = kv::Trans_4Bytes_to_Float(value); // most significant byte first
    bytes[first] = static_cast<char>(f[2]);
    bytes[first + 1] = static_cast<char>(f[3]);
    bytes[first + 2] = static_cast<char>(f[0]);
    bytes[first + 3] = static_cast<char>(f[1]);
}

// A poll block whose every float slot holds a value of its own (slot n:
// n + n/100), so a value read from a neighbouring slot shows.
inline QByteArray distinctFloatBlock(qsizetype blockBytes) {
    QByteArray b(blockBytes, '\0');
    for (qsizetype first = 340; first + 4 <= 520; first += 4)
        putFloat(b, first, first + first / 100.0);
    return b;
}

// Reads 6 to 9 of a pass: the frequency, the phase energies (slot i holds
// 1000 + i), PT ratio 1 in tenths with the CT ratio, and PT ratio 2.
inline void putReadsSixToNine(kv::PassReadings& pass, double frequency, std::uint16_t ptTenths,
                              std::uint16_t ct, double ptRatio2) {
    pass.frequency = QByteArray(4, '\0');
    putFloat(pass.frequency, 0, frequency);
    pass.phaseEnergy = QByteArray(60, '\0');
    for (int i = 0; i < 15; ++i)
        putFloat(pass.phaseEnergy, 4 * i, 1000 + i);
    pass.ratios = QByteArray(4, '\0');
    putRegister(pass.ratios, 0, ptTenths);
    putRegister(pass.ratios, 2, ct);
    pass.ptRatio2 = QByteArray(4, '\0');
    putFloat(pass.ptRatio2, 0, ptRatio2);
}

} // namespace kvtest

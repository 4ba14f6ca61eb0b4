#pragma once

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

} // namespace kvtest

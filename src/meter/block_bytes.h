#pragma once

#include "modbus/float_codec.h"

#include <QByteArrayView>
#include <cstdint>

namespace kv {

// Accessors for reply data as it stands in Rx_Buffer, for the meter's decoders. Callers check the
// size first; every index here is in range.
inline std::uint8_t byteAt(QByteArrayView bytes, qsizetype i) {
    return static_cast<std::uint8_t>(bytes[i]);
}

// The register whose high byte is at `hi`.
inline std::uint16_t registerAt(QByteArrayView bytes, qsizetype hi) {
    return static_cast<std::uint16_t>(byteAt(bytes, hi) << 8 | byteAt(bytes, hi + 1));
}

// The four bytes of the register pair starting at `first` (low-order register first).
inline FourBytes fourBytesAt(QByteArrayView bytes, qsizetype first) {
    return {byteAt(bytes, first), byteAt(bytes, first + 1), byteAt(bytes, first + 2),
            byteAt(bytes, first + 3)};
}

} // namespace kv

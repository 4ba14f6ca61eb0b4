#pragma once

#include <QByteArray>
#include <array>
#include <cstdint>

namespace kv {

// The two lookup tables of the table-driven CRC-16/MODBUS.
extern const std::array<std::uint8_t, 256> auchCRCHi;
extern const std::array<std::uint8_t, 256> auchCRCLo;

// The running CRC of one frame. After the bytes have been folded in,
// uchCRCHi holds the CRC's low byte (sent first) and uchCRCLo its high byte.
struct Crc {
    std::uint8_t uchCRCHi = 0xFF;
    std::uint8_t uchCRCLo = 0xFF;

    // The tables are compile-time constants; this only resets the running CRC.
    void CRC_Init() { CRC_Reset(); }
    void CRC_Reset() {
        uchCRCHi = 0xFF;
        uchCRCLo = 0xFF;
    }
    void CRC_Update(std::uint8_t b) {
        const std::uint8_t index = b ^ uchCRCHi;
        uchCRCHi = uchCRCLo ^ auchCRCHi[index];
        uchCRCLo = auchCRCLo[index];
    }
    void update(const QByteArray& bytes, int count) {
        for (int i = 0; i < count; ++i)
            CRC_Update(static_cast<std::uint8_t>(bytes[i]));
    }
};

// CRC-16/MODBUS of the first `count` bytes, as a 16-bit number.
std::uint16_t crc16(const QByteArray& bytes, int count);

} // namespace kv

#include "modbus/crc.h"

namespace kv {
namespace {

// T(i): byte i fed into a register starting at 0, shifted right eight times,
// XOR 0xA001 after each shift that drops a 1 bit.
constexpr std::uint16_t tableEntry(unsigned i) {
    std::uint16_t r = static_cast<std::uint16_t>(i);
    for (int bit = 0; bit < 8; ++bit)
        r = (r & 1u) ? static_cast<std::uint16_t>((r >> 1) ^ 0xA001u)
                     : static_cast<std::uint16_t>(r >> 1);
    return r;
}

constexpr std::array<std::uint8_t, 256> makeTable(bool highHalf) {
    std::array<std::uint8_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        const std::uint16_t v = tableEntry(i);
        t[i] = static_cast<std::uint8_t>(highHalf ? (v >> 8) : (v & 0xFF));
    }
    return t;
}

} // namespace

// auchCRCHi holds the low byte of T(i), auchCRCLo its high byte.
const std::array<std::uint8_t, 256> auchCRCHi = makeTable(false);
const std::array<std::uint8_t, 256> auchCRCLo = makeTable(true);

std::uint16_t crc16(const QByteArray& bytes, int count) {
    Crc c;
    c.update(bytes, count);
    return static_cast<std::uint16_t>(c.uchCRCHi | (c.uchCRCLo << 8));
}

} // namespace kv

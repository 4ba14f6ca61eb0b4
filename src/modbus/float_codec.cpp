/*
 * Converts between the meter's four-byte floats and double, either by arithmetic on the exponent
 * and mantissa or by reinterpreting the bits. Decoding takes reply order while encoding returns
 * the most significant byte first, so an encoded result must have its halves swapped before it can
 * be decoded here. The functions share no state.
 */
#include "modbus/float_codec.h"

#include <bit>
#include <cmath>

namespace kv {

double Regs_to_Float(const FourBytes& bytes) {
    int s = bytes[2];
    int t = bytes[3];
    const int u = bytes[0];
    const int v = bytes[1];
    const bool negative = s >= 128;
    if (negative) s -= 128;
    // The exponent straddles two bytes: seven bits here, its lowest bit at the top of t. Bytes 00
    // 00 3F 80 give s = 63 and t = 128, so e = 127, t = 0 and the value 1.0.
    int e = 2 * s;
    if (t >= 128) {
        e += 1;
        t -= 128;
    }
    const bool mantissaZero = t == 0 && u == 0 && v == 0;
    const double f = std::ldexp(t, -7) + std::ldexp(u, -15) + std::ldexp(v, -23);
    double value;
    if (e == 0)
        value = mantissaZero ? 0.0 : std::ldexp(f, -126);
    else if (e == 255)
        value = mantissaZero ? 1.0 : 0.0;
    else
        value = std::ldexp(1.0 + f, e - 127);
    return negative ? -value : value;
}

double wireFloat(const FourBytes& b) {
    const std::uint32_t bits = std::uint32_t(b[2]) << 24 | std::uint32_t(b[3]) << 16 |
                               std::uint32_t(b[0]) << 8 | std::uint32_t(b[1]);
    return double(std::bit_cast<float>(bits));
}

double shownFloat(double wire) {
    if (std::isinf(wire)) return std::copysign(1.0, wire);
    if (std::isnan(wire)) return std::copysign(0.0, wire);
    return wire;
}

FourBytes Trans_4Bytes_to_Float(double x) {
    if (x == 0.0) return {0, 0, 0, 0};
    const bool negative = x < 0;
    if (negative) x = -x;
    int e = 127;
    if (x >= 2) {
        // The bound on e also ends the loop for an infinity, which halving never brings below 2.
        do {
            x /= 2;
            ++e;
        } while (x >= 2 && e != 255);
    } else if (x < 1) {
        do {
            x *= 2;
            --e;
        } while (x < 1 && e != 0);
    }
    int m1 = 0, m2 = 0, m3 = 0;
    if (e != 255) {
        // At e = 0 x has been scaled by 2^127, but subnormals count from 2^-126, hence the
        // halving. For 2.5, x = 1.25 and e = 128, so m1 = 32 and the bytes are 40 20 00 00.
        double f = (e == 0) ? x / 2 : x - 1;
        f *= 128;
        m1 = static_cast<int>(f);
        f -= m1;
        f *= 256;
        m2 = static_cast<int>(f);
        f -= m2;
        f *= 256;
        m3 = static_cast<int>(f);
    }
    int b0;
    if (e % 2 == 1) {
        m1 += 128;
        b0 = (e - 1) / 2;
    } else {
        b0 = e / 2;
    }
    if (negative) b0 += 128;
    return {static_cast<std::uint8_t>(b0), static_cast<std::uint8_t>(m1),
            static_cast<std::uint8_t>(m2), static_cast<std::uint8_t>(m3)};
}

} // namespace kv

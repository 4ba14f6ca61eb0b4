#pragma once

#include <array>
#include <cstdint>

namespace kv {

// A float on the wire: the first register carries the low-order half, each
// register high byte first. In reply order b0 b1 b2 b3 the IEEE pattern is
// b2 b3 b0 b1 (most significant byte first).
using FourBytes = std::array<std::uint8_t, 4>;

// Decodes four reply-order bytes. Exponent 255 gives +-1 (mantissa 0) or +-0
// (otherwise), as the meter's own firmware does; every other pattern gives its
// exact IEEE value.
double Regs_to_Float(const FourBytes& bytes);

// The same four bytes as the IEEE single they are, NaN and infinities kept.
double wireFloat(const FourBytes& bytes);

// What Regs_to_Float gives for the bytes of `wire` (a value of wireFloat):
// +-1 for an infinity, +-0 for a NaN, every other value as it is.
double shownFloat(double wire);

// Encodes x as a single-precision pattern, most significant byte first
// (the `Float_Bytes` order). The mantissa is truncated toward zero, never
// rounded; 2^128 and more give the infinity pattern.
FourBytes Trans_4Bytes_to_Float(double x);

} // namespace kv

#pragma once

#include <array>

namespace kv {

// What may say where a meter is, the same wherever it is given (the console's
// options, the logger's config): the window's port numbers, the meter's line
// speeds and stop bits. Each reader words its own refusal.
inline constexpr int kPortNumberFirst = 1;
inline constexpr int kPortNumberLast = 16; // the window's port list
inline constexpr std::array<int, 2> kLineSpeeds{9600, 19200};
inline constexpr int kStopBitsFirst = 1;
inline constexpr int kStopBitsLast = 2;

constexpr bool isLineSpeed(int baud) {
    for (const int speed : kLineSpeeds)
        if (speed == baud) return true;
    return false;
}

constexpr bool isStopBits(int n) {
    return n >= kStopBitsFirst && n <= kStopBitsLast;
}

} // namespace kv

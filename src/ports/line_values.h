#pragma once

#include "settings/setting_lists.h"

namespace kv {

// What may say where a meter is, the same wherever it is given (the console's
// options, the logger's config): the window's port numbers, the meter's line
// speeds (kBaudRates) and stop bits. Each reader words its own refusal.
inline constexpr int kPortNumberFirst = 1;
inline constexpr int kPortNumberLast = 16; // the window's port list
inline constexpr int kStopBitsFirst = 1;
inline constexpr int kStopBitsLast = 2;
// A request's time-out and its attempts, wherever a line's are given.
inline constexpr int kTimeoutMsFirst = 10;
inline constexpr int kTimeoutMsLast = 60'000;
inline constexpr int kAttemptsFirst = 1;
inline constexpr int kAttemptsLast = 20;

constexpr bool isLineSpeed(int baud) {
    return baudRateCode(baud) != 0;
}

constexpr bool isStopBits(int n) {
    return n >= kStopBitsFirst && n <= kStopBitsLast;
}

} // namespace kv

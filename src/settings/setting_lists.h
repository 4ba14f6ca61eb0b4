#pragma once

#include <array>

namespace kv {

// The values the meter-setting lists offer, shared by the window's lists and
// by the checks of settings that arrive from elsewhere (a profile file).

// `Combo_G1_Setting(1)` / `Combo_G2_Setting(1)`: recording intervals in minutes.
inline constexpr std::array<int, 6> kLpIntervalMinutes{1, 5, 10, 15, 30, 60};

// Data counters: 1..12 for group 1, 1..8 for group 2; channel item codes 1..14.
inline constexpr std::array<int, 2> kLpChannelCount{12, 8};
inline constexpr int kLpChannelCodeLast = 14;

// Scroll time `Combo1`: 3..15 seconds.
inline constexpr int kScrollTimeFirst = 3;
inline constexpr int kScrollTimeLast = 15;

// Display item codes the meter accepts: 0..10, 12, 101..140 (no 11).
bool isDisplayItemCode(int code);
inline constexpr int kDisplayPositions = 50;

} // namespace kv

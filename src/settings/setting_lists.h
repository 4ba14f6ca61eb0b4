#pragma once

#include <QString>
#include <array>

namespace kv {

// The values the meter-setting lists offer, shared by the window's lists and
// by the checks of settings that arrive from elsewhere (a profile file).

// The line speeds the meter talks at, as the window's baud-rate lists offer
// them; the meter's baud-rate code is the position + 1 (1 = 9600, 2 = 19200).
inline constexpr std::array<int, 2> kBaudRates{9600, 19200};
// The meter's code of `baud`; 0 for a speed it does not talk at.
constexpr int baudRateCode(int baud) {
    for (std::size_t i = 0; i < kBaudRates.size(); ++i)
        if (kBaudRates[i] == baud) return static_cast<int>(i) + 1;
    return 0;
}
// The speed of the meter's code `code`; 0 for a code it has no speed for.
constexpr int baudRateOfCode(int code) {
    return code >= 1 && code <= static_cast<int>(kBaudRates.size())
               ? kBaudRates[static_cast<std::size_t>(code - 1)]
               : 0;
}
// "9600 or 19200", for a message about a speed the meter does not talk at.
QString baudRateChoices();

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

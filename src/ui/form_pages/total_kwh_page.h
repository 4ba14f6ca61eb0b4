#pragma once

#include <array>

class QLabel;
class QLineEdit;

namespace kv {

// SSTab2 "Total kWh": the five energy kinds of phases A, B, C and their total.
struct TotalKwhPage {
    // Phase and energy captions: Label2(4..12).
    std::array<QLabel*, 60> Label2{};
    // txt_kWh(5 + 5 * column + row), indices 5..24; 0..4 are on "Real time Data".
    std::array<QLineEdit*, 25> txt_kWh{};
};

} // namespace kv

#pragma once

#include <array>

class QLabel;
class QLineEdit;

namespace kv {

// SSTab2 "Real time Data": per-phase voltage, current, power and power factor,
// the angles, the frequency and the five energy totals.
struct RealTimePage {
    // Column and row captions: Label2(0, 1, 13, 42..46, 48, 49, 53..56, 59).
    std::array<QLabel*, 60> Label2{};
    std::array<QLineEdit*, 4> txt_V_N{}, txt_V_B{};
    std::array<QLineEdit*, 7> txt_I_Result{}, txt_W_Result{}, txt_Var_Result{}, txt_VA_Result{},
        txt_PF_Result{}; // indices 3..6
    std::array<QLineEdit*, 3> txt_V_Angle{}, txt_I_Angle{};
    QLineEdit* txtFrequency{};
    // kWh+, kWh-, kvarh+, kvarh-, kVAh: txt_kWh(0..4); 5..24 are on "Total kWh".
    std::array<QLineEdit*, 5> txt_kWh{};
};

} // namespace kv

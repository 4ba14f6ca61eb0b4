#pragma once

#include <array>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace kv {

// SSTab1 "LoadProfile setting": each group's data counter, interval and
// channel items, with its Setting button.
struct LpSettingPage {
    QGroupBox *Frame6{}, *Frame7{}; // Group1, Group2
    // (0) data counter, (1) interval, (2..) channel 1, 2, ...
    std::array<QComboBox*, 14> Combo_G1_Setting{};
    std::array<QComboBox*, 10> Combo_G2_Setting{};
    std::array<QLabel*, 12> G1_Channel_Labels{}; // Label1, Label18 ... Label32
    std::array<QLabel*, 8> G2_Channel_Labels{};  // Label48 ... Label41
    QLabel *Label33{}, *Label34{}, *Label36{}, *Label35{};
    QPushButton *Comm_LP_G1_Set{}, *Comm_LP_G2_Set{}, *cmdLPindexon{};
};

} // namespace kv

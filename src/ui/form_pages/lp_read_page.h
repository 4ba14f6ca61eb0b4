#pragma once

#include <array>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kv {

class PickingComboBox;

// SSTab1 "LoadProfile basic data and Read": the groups' channel items,
// interval, data counter and interval counts as the meter reports them; the
// clear buttons; the "Interval Selection" frame with Read and Save and the
// message line.
struct LpReadPage {
    std::array<QLabel*, 14> Label_ch{};
    std::array<QLineEdit*, 12> Text_LP_G1_Data{};
    std::array<QLineEdit*, 8> Text_LP_G2_Data{};
    // Index = group - 1.
    std::array<QLineEdit*, 2> Text_LP_interval{}, Text_LP_Data_Counter{}, Text_Valid_int_num{},
        Text_Max_int_num{};
    QLabel *Label23{}, *Label22{}, *Label16{}, *Label15{}, *Label14{}, *Label37{}, *Label12{},
        *Label4{}, *Label3{};
    std::array<QLabel*, 2> Label5{};
    QPushButton *Comm_Clr_G1_Data{}, *Comm_Clr_G2_Data{};
    // "Interval Selection".
    QGroupBox* Frame2{};
    QComboBox* Combo_LP_Read_Group_Sel{};
    PickingComboBox *Combo_LP_Start_No{}, *Combo_LP_Stop_No{};
    QPushButton* Command8{};
    QLineEdit* Text6{};
};

} // namespace kv

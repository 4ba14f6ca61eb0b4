#pragma once

#include <array>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kv {

// SSTab1 "Meter Settig": each setting's button beside the list (or boxes) its
// value is taken from, and the "Display Setting" frame.
struct MeterSettingPage {
    QPushButton *cmd_Test_Modbus{}, *Cmd_Modbus_BaudRate{}, *Comm_Change_StopBit{}, *Cmd_PT_Ratio{},
        *Cmd_CT_Ratio{}, *Comm_ChangeWiring{}, *Comm_SetTime{}, *Command1{};
    QComboBox *Combo_Modbus_add{}, *Combo_Modbus_BaudRate{}, *Combo_SetStopBit{}, *Combo_PT_Ratio{},
        *Combo_CT_Ratio{}, *Combo_SetWiring{};
    // PT ratio 2: primary ":" secondary and its button.
    QGroupBox* Frame4{};
    QLineEdit *txtPT1{}, *txtPT2{};
    std::array<QLabel*, 60> Label2{}; // Label2(14), the ":"
    QPushButton* Comm_change_VT{};
    // "Display Setting".
    QGroupBox* Frame5{};
    QLabel *Label13{}, *Label11{}, *Label8{};
    QComboBox *Combo_Display_Ser_sel{}, *Combo_Display_Item_sel{}, *Combo1{};
    QPushButton *Command5{}, *cmdDisplayindex{}, *Command6{}, *Cmd_Dis_MFGSerial{};
};

} // namespace kv

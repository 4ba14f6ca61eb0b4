#pragma once

#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QComboBox;

namespace kv {

class LockableComboBox;

// The strip above the two tab controls: the meter's serial and time, the port
// lists and the slave address, On Line, and the values the poll pass shows
// beside the measurement pages (wiring, phase sequence, ratios, display item).
struct TopStrip {
    QLabel *Label7{}, *Label17{}, *Label10{}, *Label9{}, *Label6{}, *Label39{}, *Label51{},
        *Label52{};
    // The design numbers the window's captions as one array; here 2, 3 and 15.
    std::array<QLabel*, 60> Label2{};
    QLineEdit *Text3{}, *Text5{};
    LockableComboBox *Combo_CommPort{}, *Combo_Modbus_add_sel{}, *Combo_BaudRate_Sel{};
    QComboBox* Combo_StopBit{};
    QPushButton* On_Line{};
    QLineEdit *txt_Online{}, *txt_Wiring{}, *txt_Phasor{}, *txt_PTRatio{}, *txtPTRatio2{},
        *txt_CTRatio{};
    QGroupBox* Frame1{};
    QPlainTextEdit* txt_Display_Item{};
};

} // namespace kv

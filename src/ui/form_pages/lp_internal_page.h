#pragma once

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kv {

// SSTab1 "Tab 3": a group's begin-interval lists and the record views of the
// internal load-profile read; most of it stays hidden.
struct LpInternalPage {
    QLabel *Label27{}, *Label28{}, *Label38{};
    QComboBox *Combo_LP_Read_Group_Sel1{}, *Combo4{}, *Combo2{};
    QPushButton *Command11{}, *Command7{};
    QPlainTextEdit *Text10{}, *Text11{}, *Text12{};
};

} // namespace kv

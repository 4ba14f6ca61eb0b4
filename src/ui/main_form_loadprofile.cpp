// Load-profile lists of the window: the group selectors and the interval range.
#include "ui/main_form.h"
#include "ui/window_lists.h"

#include <QComboBox>
#include <QLineEdit>
#include <cmath>

namespace kv {

namespace {
// The number in a list's text, or nothing when it holds none.
std::optional<double> numberIn(const QComboBox* list) {
    bool ok = false;
    const double value = list->currentText().trimmed().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}
} // namespace

void MainForm::Combo_LP_Read_Group_Sel_Click() {
    const int g = Combo_LP_Read_Group_Sel->currentIndex() == 0 ? 0 : 1;
    if (Text_Valid_int_num[g]->text().isEmpty()) { // no status read yet
        Text_Valid_int_num[g]->setText(QStringLiteral("1"));
        LP_Listed_Count = 1;
    }
}

void MainForm::Combo_LP_Start_No_Click() {
    const std::optional<double> start = numberIn(Combo_LP_Start_No);
    const std::optional<double> stop = numberIn(Combo_LP_Stop_No);
    if (start && stop && *start > *stop)
        Combo_LP_Stop_No->setEditText(Combo_LP_Start_No->currentText());
}

void MainForm::Combo_LP_Stop_No_Click() {
    Combo_LP_Start_No_Click();
}

void MainForm::Combo_LP_Read_Group_Sel1_Click() {
    const int g = Combo_LP_Read_Group_Sel1->currentIndex() == 0 ? 0 : 1;
    if (LP_Begin_Count[g] == 0) LP_Begin_Count[g] = 1;
    const int n = static_cast<int>(std::lround(LP_Begin_Count[g]));
    for (QComboBox* list : {Combo4, Combo2}) {
        fillList(list, numberTexts(1, n));
        if (list->count() > 0) list->setCurrentIndex(0);
    }
}

} // namespace kv

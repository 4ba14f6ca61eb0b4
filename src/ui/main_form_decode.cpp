// Puts the decoded poll block and per-phase energies into the window's boxes.
#include "loadprofile/lp_interval_lists.h"
#include "polling/poll_block_decode.h"
#include "polling/poll_reads_decode.h"
#include "ui/box_text.h"
#include "ui/main_form.h"

#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>

namespace kv {

namespace {
QChar screenDecimalSeparator() {
    return QLocale::system().decimalPoint().at(0);
}

// The text array's own indices pick the boxes, so N must be at least Last + 1. Texts for 3..6,
// say, go to boxes[3] to boxes[6] of a seven-element array, and boxes 0..2 are left alone.
template <int First, int Last, std::size_t N>
void showTexts(std::array<QLineEdit*, N>& boxes, const TextArray<First, Last>& texts) {
    for (int i = First; i <= Last; ++i)
        showText(boxes[static_cast<std::size_t>(i)], texts(i));
}
} // namespace

void MainForm::Decode_Poll_Block(const MeterValues& values) {
    const PollBlockTexts decoded =
        pollBlockTexts(values, Display_Item_Refresh, screenDecimalSeparator());
    const MeasurementTexts& m = decoded.measurements;
    showTexts(realTime_.txt_I_Result, m.txt_I_Result);
    showTexts(realTime_.txt_W_Result, m.txt_W_Result);
    showTexts(realTime_.txt_Var_Result, m.txt_Var_Result);
    showTexts(realTime_.txt_VA_Result, m.txt_VA_Result);
    showTexts(realTime_.txt_V_Angle, m.txt_V_Angle);
    showTexts(realTime_.txt_I_Angle, m.txt_I_Angle);
    showTexts(realTime_.txt_PF_Result, m.txt_PF_Result);
    showTexts(realTime_.txt_V_N, m.txt_V_N);
    showTexts(realTime_.txt_V_B, m.txt_V_B);
    showTexts(realTime_.txt_kWh, m.txt_kWh);

    const ParameterTexts& p = decoded.parameters;
    showText(top_.Text5, p.Text5);
    showText(top_.Text3, p.Text3);
    showTexts(lpRead_.Text_LP_Data_Counter, p.Text_LP_Data_Counter);
    showTexts(lpRead_.Text_LP_interval, p.Text_LP_interval);
    showTexts(lpRead_.Text_LP_G1_Data, p.Text_LP_G1_Data);
    showTexts(lpRead_.Text_LP_G2_Data, p.Text_LP_G2_Data);
    showTexts(lpRead_.Text_Valid_int_num, p.Text_Valid_int_num);
    showTexts(lpRead_.Text_Max_int_num, p.Text_Max_int_num);
    LP_Begin_Count = p.LP_Begin_Count;
    // An empty optional means no new text: the box keeps what it showed before.
    if (p.txt_Wiring) showText(top_.txt_Wiring, *p.txt_Wiring);
    showText(top_.txt_Phasor, p.txt_Phasor);
    if (p.txt_Display_Item) {
        // The flag is lowered once a text has been shown, so the next decode gets false unless
        // something raises it again. The poll cycle was constructed with this same flag.
        Display_Item_Refresh = false;
        top_.txt_Display_Item->setPlainText(*p.txt_Display_Item);
    }

    // Runs after the boxes above are filled, because the check reads the selected group's
    // Text_Valid_int_num back from the screen. Text6 is written only when the check returns a
    // text.
    const int g = lpGroupFromSelectorText(lpRead_.Combo_LP_Read_Group_Sel->currentText());
    if (const std::optional<QString> wait = lpListCheckText(
            lpRead_.Text_Valid_int_num[static_cast<std::size_t>(g)]->text(), LP_Listed_Count))
        setText6As(*wait, MessageKind::Download);
}

// The five totals are taken from the real-time boxes, not from the values passed in, so
// Decode_Poll_Block must have filled those boxes first for the totals to be current. When no texts
// come back, the page stays as it was.
void MainForm::Decode_Phase_Energy(const MeterValues& values) {
    TextArray<0, 4> totals;
    for (int j = 0; j <= 4; ++j)
        totals(j) = realTime_.txt_kWh[static_cast<std::size_t>(j)]->text();
    if (const std::optional<PhaseEnergyTexts> texts =
            phaseEnergyTexts(values, totals, screenDecimalSeparator()))
        showTexts(totalKwh_.txt_kWh, *texts);
}

} // namespace kv

// The two timer ticks: one poll pass, one download step.
#include "ui/main_form.h"

namespace kv {

void MainForm::Timer1Sec_Timer() {}

void MainForm::Timer_RS_Lpf_Timer() {}

} // namespace kv

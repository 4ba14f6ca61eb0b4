#pragma once

#include "ui/main_form.h"

namespace kv {

// The window's state that no control shows, for tests and benchmarks to
// arrange (a download part done, a press raised) or to read back. The window
// itself offers only what the parts around it need.
struct MainFormInternals {
    static bool& onLine(MainForm& f) { return f.Is_On_Line; }
    static PendingFlags& flags(MainForm& f) { return f.flags; }
    static LpDownloadState& download(MainForm& f) { return f.lpDownload_.state(); }
    static int& listedCount(MainForm& f) { return f.LP_Listed_Count; }
    static std::array<double, 2>& beginCounts(MainForm& f) { return f.LP_Begin_Count; }
    static bool displayItemRefresh(const MainForm& f) { return f.Display_Item_Refresh; }
    static bool passRunning(const MainForm& f) { return f.poll_.passRunning(); }
    // The pages' typed fields, to check they are the controls of their names.
    static const RealTimePage& realTime(const MainForm& f) { return f.realTime_; }
    static const TotalKwhPage& totalKwh(const MainForm& f) { return f.totalKwh_; }
    static const LpSettingPage& lpSetting(const MainForm& f) { return f.lpSetting_; }
};

} // namespace kv

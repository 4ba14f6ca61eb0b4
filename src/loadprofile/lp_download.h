#pragma once

#include "loadprofile/lp_download_host.h"
#include "loadprofile/lp_files.h"
#include "modbus/modbus_link.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace kv {

// The state of a Read and Save download. Interval numbers are zero-based here
// (interval number - 1).
struct LpDownloadState {
    bool LP_Download_Armed = false; // started, and running or resumable
    int LP_Next_Interval = 0;
    int LP_Last_Interval = 0;
    QString LP_File_Path;
    bool LP_Step_Running = false;
    bool LP_Restart_Request = false; // Command8 pressed while a step ran
    // Fixed when the download starts: the file's name and column line belong
    // to them, so a resume cannot mix another group's records into the file.
    int group = 0;
    int dataCounter = 0;
    QString columnLine;    // header line 2 of the download's file
    int firstInterval = 0; // where the download began (a resume keeps it)

    bool hasIntervalsLeft() const { return LP_Next_Interval <= LP_Last_Interval; }
    // Going off line colours Command8 salmon in this case.
    bool stoppedWithIntervalsLeft() const { return LP_Download_Armed && hasIntervalsLeft(); }
};

// Read and Save: the press of Command8 writes the file's header lines and arms
// the download; each tick of Timer_RS_Lpf then reads a batch of up to four
// records through the record window and appends their lines to the file.
class LpDownload {
  public:
    // `programDir` is the folder of the program; the files go into its "LP Data".
    LpDownload(ModbusLink& link, const std::uint16_t& meterAddress, LpDownloadHost& host,
               LpFiles& files, QString programDir);

    void Command8_Click();
    void Timer_RS_Lpf_Timer();

    const LpDownloadState& state() const { return state_; }
    // For arranging a download's state directly (an interrupted one, say).
    LpDownloadState& state() { return state_; }
    // The folder whose "LP Data" receives the files.
    const QString& programDir() const { return programDir_; }
    // The file a new download writes instead of its name in "LP Data" (the
    // console program's --out); empty for the designed name.
    void setFilePath(const QString& path) { filePath_ = path; }

  private:
    struct Press {
        int start = 0;
        int stop = 0;
        int group = 0;
        int dataCounter = 0;
    };
    // The checked numbers of a press, or nothing after an error box.
    std::optional<Press> checkPress();
    void startNewDownload(const Press& press);
    // The operator's answer to the resume question asked for `press`.
    void resumeAnswered(const Press& press, bool resume);
    void LP_Download_Step();
    void finish();
    void stopOnFileError(const QString& reason);
    // The folder the download's file is in (made when missing).
    QString fileFolder() const;

    ModbusLink& link_;
    const std::uint16_t& meterAddress_;
    LpDownloadHost& host_;
    LpFiles& files_;
    QString programDir_;
    QString filePath_;
    LpDownloadState state_;
};

} // namespace kv

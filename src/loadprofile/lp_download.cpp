/*
 * Carries a download from the press of the button to the finished file. Command8_Click() checks
 * the inputs and then either asks about resuming or starts anew, which writes the header and arms
 * the state; after that each accepted timer tick runs one LP_Download_Step() until finish(). The
 * position lives in state_ and moves only after a batch is in the file, so a stopped run can go on
 * where it left off. The download timer and the poll timer take turns: starting or resuming
 * switches polling off, and finishing switches it on again.
 */
#include "loadprofile/lp_download.h"

#include "loadprofile/lp_csv.h"
#include "loadprofile/lp_download_texts.h"
#include "loadprofile/lp_interval_lists.h"
#include "loadprofile/lp_numbers.h"
#include "loadprofile/lp_records.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <utility>

namespace kv {

namespace {
constexpr int kMaxIntervalNumber = 65535; // the pointer register is 16 bits
constexpr int kChannels[2] = {12, 8};     // channel boxes of group 1 and group 2
} // namespace

LpDownload::LpDownload(ModbusLink& link, const std::uint16_t& meterAddress, LpDownloadHost& host,
                       LpFiles& files, QString programDir)
    : link_(link), meterAddress_(meterAddress), host_(host), files_(files),
      programDir_(std::move(programDir)) {}

std::optional<LpDownload::Press> LpDownload::checkPress() {
    // A text without a number fails here too, so the values are dereferenced below only when they
    // exist.
    const auto inRange = [](std::optional<int> n) {
        return n && *n >= 1 && *n <= kMaxIntervalNumber;
    };
    Press press;
    const auto start = lpWholeNumber(host_.startNoText());
    const auto stop = lpWholeNumber(host_.stopNoText());
    if (!inRange(start)) {
        host_.showError(kLpErrorTitle, kLpStartNumberError);
        return std::nullopt;
    }
    if (!inRange(stop) || *start > *stop) {
        // A stop below the start gets the order message even if it is out of range itself: start 5
        // with stop 0 does, while stop 70000 or no number gets the range message.
        host_.showError(kLpErrorTitle, stop && *start > *stop ? kLpOrderError : kLpStopNumberError);
        return std::nullopt;
    }
    press.start = *start;
    press.stop = *stop;
    press.group = lpGroupFromListIndex(host_.readGroupIndex());
    const auto dc = lpWholeNumber(host_.dataCounterText(press.group));
    // The group is used as an index into kChannels, so it must be 0 or 1. A counter of 0 is
    // accepted and leaves the column line as "Date,Time,".
    if (!dc || *dc < 0 || *dc > kChannels[press.group]) {
        host_.showError(kLpErrorTitle,
                        kLpDataCounterError.arg(press.group + 1).arg(kChannels[press.group]));
        return std::nullopt;
    }
    press.dataCounter = *dc;
    return press;
}

void LpDownload::Command8_Click() {
    // The inputs are checked before the running step is considered, so a press with bad numbers
    // shows its error and requests no restart.
    const auto press = checkPress();
    if (!press) return;
    if (state_.LP_Step_Running) {
        state_.LP_Restart_Request = true; // handled when the step ends
        return;
    }
    state_.LP_Restart_Request = false;
    if (!host_.isOnLine()) {
        host_.setStatusText(kLpCommFailure);
        return;
    }
    if (state_.stoppedWithIntervalsLeft()) {
        // No step may run while the question is open: one could finish the
        // download and a Yes would then leave polling stopped for good.
        host_.setDownloadTimerEnabled(false);
        // The answer comes after this function has returned, so the callback keeps its own copy of
        // the checked numbers.
        const Press asked = *press;
        host_.askYesNo(kLpHintTitle, kLpResumeQuestion,
                       [this, asked](bool resume) { resumeAnswered(asked, resume); });
        return;
    }
    startNewDownload(*press);
}

void LpDownload::resumeAnswered(const Press& press, bool resume) {
    // The line may have dropped while the question was open. The state stays armed, so a later
    // press on line asks again.
    if (!host_.isOnLine()) {
        host_.setStatusText(kLpCommFailure);
        return;
    }
    // Resuming goes by the range, group and file in state_; the numbers of this press are not
    // used.
    if (resume) {
        host_.setPollTimerEnabled(false);
        host_.setDownloadTimerEnabled(true);
        host_.setCommand8Background(Command8Background::LightGreen);
        return;
    }
    // The old run is given up before the new one starts, so if the new header cannot be written,
    // polling is already on and nothing is left to resume.
    state_.LP_Download_Armed = false;
    host_.setDownloadTimerEnabled(false);
    host_.setPollTimerEnabled(true);
    startNewDownload(press);
}

void LpDownload::startNewDownload(const Press& press) {
    const QDateTime now = host_.now();
    const QString path =
        filePath_.isEmpty()
            ? lpFilePath(programDir_, lpFileName(host_.serialText(), now.date(), press.group))
            : filePath_;
    QStringList codes;
    for (int i = 0; i < press.dataCounter; ++i)
        codes << host_.channelCodeText(press.group, i);
    const QString columnLine = lpHeaderColumnLine(lpColumnNames(codes, press.dataCounter));
    const QStringList header{lpHeaderDateLine(host_.locale(), now), columnLine};
    QString reason;
    // The header goes out before any state or timer is changed; on failure the function returns
    // with both as they were.
    if (!lpAppendToFile(files_, fileFolder(), path, lpFileBytes(header), reason)) {
        host_.showError(kLpErrorTitle, kLpFileError.arg(QDir::toNativeSeparators(path), reason));
        return;
    }
    host_.setCommand8Caption(kLpReadingCaption);
    host_.setCommand8Background(Command8Background::LightGreen);
    host_.setStatusText(kLpStartText);
    state_.LP_File_Path = path;
    // The operator's numbers count from 1 and the state from 0: start 1 and stop 10 become 0 and
    // 9.
    state_.LP_Next_Interval = press.start - 1;
    state_.firstInterval = press.start - 1;
    state_.LP_Last_Interval = press.stop - 1;
    state_.group = press.group;
    state_.dataCounter = press.dataCounter;
    state_.columnLine = columnLine;
    state_.LP_Download_Armed = true;
    host_.setPollTimerEnabled(false);
    host_.setDownloadTimerEnabled(true);
}

void LpDownload::Timer_RS_Lpf_Timer() {
    // A tick inside a step's waits must not start another step.
    if (!state_.LP_Download_Armed || link_.Comm_Busy || state_.LP_Step_Running) return;
    state_.LP_Step_Running = true;
    LP_Download_Step();
    state_.LP_Step_Running = false;
    if (state_.LP_Restart_Request) {
        // With the request cleared and LP_Step_Running already false, the repeated press is
        // handled as a fresh one and reads the boxes again. If the step was the last, a new
        // download starts; otherwise the resume question comes up.
        state_.LP_Restart_Request = false;
        host_.setDownloadTimerEnabled(false);
        Command8_Click();
    }
}

void LpDownload::LP_Download_Step() {
    const int dc = state_.dataCounter;
    // The last batch may be shorter than the rest: with next 8 and last 9 only 2 records are read.
    const int count = std::min(kLpMaxBatch, state_.LP_Last_Interval - state_.LP_Next_Interval + 1);
    const auto pointer = lpIntervalPointerBytes(state_.LP_Next_Interval + 1);
    // The pointer takes the number counted from 1, and it must be written before the window is
    // read.
    link_.Modbus_Write_Bytes(meterAddress_, reg::kLpIntervalPointer.start, 2, pointer);
    std::optional<QByteArray> records;
    if (host_.isOnLine())
        records =
            link_.Modbus_Read(meterAddress_, kReadInputRegisters, lpRecordWindowStart(state_.group),
                              static_cast<std::uint16_t>(lpRecordQuantity(count, dc)));
    // Only a whole batch is saved; an abandoned or failed read leaves the
    // batch to be read again.
    if (host_.isOnLine() && records && records->size() == count * lpRecordBytes(dc)) {
        QStringList lines;
        // A file that has gone since the press (moved away, say) is made
        // again with its header pair, so that it still opens with its columns.
        if (!files_.fileExists(state_.LP_File_Path))
            lines << lpHeaderDateLine(host_.locale(), host_.now()) << state_.columnLine;
        // The size check above guarantees that record r lies within the bytes, which the unchecked
        // dereference relies on.
        for (int r = 0; r < count; ++r)
            lines << lpRecordLine(*decodeRecord(*records, r, dc));
        QString reason;
        if (!lpAppendToFile(files_, fileFolder(), state_.LP_File_Path, lpFileBytes(lines),
                            reason)) {
            stopOnFileError(reason);
            return;
        }
        // The full batch size is added even after a short batch. With last 9, next goes from 8 to
        // 12, which hasIntervalsLeft() treats as done.
        state_.LP_Next_Interval += kLpMaxBatch;
    }
    if (!state_.hasIntervalsLeft())
        finish();
    else
        host_.setStatusText(kLpProgressText + QString::number(state_.LP_Next_Interval));
}

QString LpDownload::fileFolder() const {
    return filePath_.isEmpty() ? lpFolderPath(programDir_) : QFileInfo(filePath_).absolutePath();
}

void LpDownload::finish() {
    state_.LP_Download_Armed = false;
    host_.setDownloadTimerEnabled(false);
    host_.setPollTimerEnabled(true);
    // The number comes from LP_Last_Interval because LP_Next_Interval may have run past the end.
    host_.setStatusText(kLpFinishText + QString::number(state_.LP_Last_Interval + 1) +
                        kLpFinishTail);
    host_.setCommand8Caption(kLpFinishedCaption);
    host_.setCommand8Background(Command8Background::ButtonFace);
    host_.downloadFinished(state_.LP_File_Path, state_.firstInterval + 1,
                           state_.LP_Last_Interval + 1);
}

void LpDownload::stopOnFileError(const QString& reason) {
    // The download stays armed at the first interval not saved; a later
    // press offers to resume there.
    host_.setDownloadTimerEnabled(false);
    // With the download timer off, no tick repeats the failed write while the box is open. Polling
    // comes back only when on line.
    host_.setPollTimerEnabled(host_.isOnLine());
    host_.setCommand8Background(Command8Background::Salmon);
    host_.showError(kLpErrorTitle,
                    kLpFileError.arg(QDir::toNativeSeparators(state_.LP_File_Path), reason));
}

} // namespace kv

// kv4870 lp: the window's Read and Save into a file of the caller's choice,
// driven by the download timer's QTimer in the application's event loop.
#include "console/commands.h"
#include "console/exit_codes.h"
#include "console/lp_progress.h"
#include "console/lp_resume.h"
#include "console/stop_signals.h"
#include "loadprofile/lp_csv.h"
#include "loadprofile/lp_download.h"
#include "loadprofile/lp_file_progress.h"
#include "lpread/lp_tidy_export.h"
#include "polling/poll_block_decode.h"
#include "ports/console_poll.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace kv::console {

namespace {

constexpr int kDownloadTimerMs = 11; // Timer_RS_Lpf's interval in the window

// The window's boxes as the first pass filled them, the download timer as a
// QTimer, and the messages as lines for stderr.
class ConsoleLpHost final : public LpDownloadHost {
  public:
    // Keeps references only: the arguments, texts, session and timer have to outlive the host.
    // runLp declares them before it.
    ConsoleLpHost(const LpArgs& lp, const ParameterTexts& texts, LineSession& session,
                  QTimer& timer)
        : lp_(lp), texts_(texts), session_(session), timer_(timer) {}

    QString startNoText() override { return QString::number(lp_.from); }
    QString stopNoText() override { return QString::number(lp_.to); }
    // The option counts groups from 1, the download from 0: --group 2 gives 1.
    int readGroupIndex() override { return lp_.group - 1; }
    QString serialText() override { return texts_.Text3; }
    QString dataCounterText(int group) override { return texts_.Text_LP_Data_Counter(group); }
    QString channelCodeText(int group, int i) override {
        return group == 0 ? texts_.Text_LP_G1_Data(i) : texts_.Text_LP_G2_Data(i);
    }
    bool isOnLine() const override { return session_.isOnLine(); }

    // The console has no status line, button or poll timer for the download to change, so these
    // calls do nothing.
    void setStatusText(const QString&) override {}
    void setCommand8Caption(const QString&) override {}
    void setCommand8Background(Command8Background) override {}
    void setPollTimerEnabled(bool) override {}
    // The download turns its own ticks on and off through this; runLp also stops the timer itself
    // when it ends early.
    void setDownloadTimerEnabled(bool on) override {
        if (on)
            timer_.start();
        else
            timer_.stop();
    }
    // Kept instead of printed, so that runLp can add what the file holds. A later error replaces
    // an earlier one.
    void showError(const QString&, const QString& text) override { error_ = text; }
    void askYesNo(const QString&, const QString&, std::function<void(bool)> answered) override {
        // Nobody is asked: the answer is no, and it is given before askYesNo() returns.
        answered(false);
    }
    // Tells a completed download from one that stopped on an error, which runLp cannot see from
    // the armed flag alone.
    void downloadFinished(const QString&, int, int) override { finished_ = true; }
    QDateTime now() override { return QDateTime::currentDateTime(); }
    QLocale locale() override { return QLocale::system(); }

    const QString& error() const { return error_; }
    bool finished() const { return finished_; }

  private:
    const LpArgs& lp_;
    const ParameterTexts& texts_;
    LineSession& session_;
    QTimer& timer_;
    QString error_;
    bool finished_ = false;
};

// The item codes of the columns the download writes for the group as the
// meter has it now.
QStringList channelCodes(const ParameterTexts& t, int group) {
    // A counter that is not a number reads as 0 and gives no codes.
    const int dc = t.Text_LP_Data_Counter(group).toInt();
    QStringList codes;
    for (int i = 0; i < dc; ++i)
        codes << (group == 0 ? t.Text_LP_G1_Data(std::min(i, 11))
                             : t.Text_LP_G2_Data(std::min(i, 7)));
    return codes;
}

// The column line the download writes for the group as the meter has it now.
QByteArray columnLineBytes(const ParameterTexts& t, int group) {
    const QStringList codes = channelCodes(t, group);
    QByteArray bytes = lpFileBytes(
        {lpHeaderColumnLine(lpColumnNames(codes, t.Text_LP_Data_Counter(group).toInt()))});
    // Drops the two bytes of the line end, so that the line's text alone is compared with the
    // file.
    bytes.chop(2);
    return bytes;
}

QString channelsText(const ParameterTexts& t, int group) {
    // The counter and the codes in one text: two channels with codes A and B give "2:A,B". A
    // changed number, code or order of channels thus gives a different record.
    return t.Text_LP_Data_Counter(group) + u':' + channelCodes(t, group).join(u',');
}

LpResumeRecord resumeRecordNow(const LpArgs& lp, const ParameterTexts& t) {
    // The values go in by position, so their order has to follow the fields of LpResumeRecord.
    // --to is left out, so a download may be continued to another end.
    return {lp.from, lp.group, channelsText(t, lp.group - 1), t.Text3,
            t.Text_LP_interval(lp.group - 1).toInt()};
}

// Checks FILE.resume against the download asked for; an exit code when it
// cannot go on.
std::optional<int> checkResumeRecord(const QString& out, const LpResumeRecord& now,
                                     const ConsoleOutput& io) {
    // nullopt means that the download may go on. A record that cannot be read or parsed is a file
    // error; a readable one that belongs to another download is a usage error.
    const QString path = lpResumePath(out);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        io.error(QStringLiteral("--resume: %1 cannot be read (%2), so where %3 began is not "
                                "known; download into a new file")
                     .arg(QDir::toNativeSeparators(path), file.errorString(),
                          QDir::toNativeSeparators(out)));
        return kExitFile;
    }
    const auto record = parseLpResume(file.readAll());
    if (!record) {
        io.error(QStringLiteral("--resume: %1 is not a download record; download into a new "
                                "file")
                     .arg(QDir::toNativeSeparators(path)));
        return kExitFile;
    }
    const QStringList differences = lpResumeDifferences(*record, now);
    if (differences.isEmpty()) return std::nullopt;
    io.error(QStringLiteral("--resume: %1 is another download: %2")
                 .arg(QDir::toNativeSeparators(out), differences.join(QStringLiteral("; "))));
    return kExitUsage;
}

bool writeResumeRecord(const QString& out, const LpResumeRecord& record, const ConsoleOutput& io) {
    QFile file(lpResumePath(out));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QByteArray bytes = lpResumeBytes(record);
        // A short write counts as failed. flush() is part of the test because QFile buffers, and a
        // full disk may show only there.
        if (file.write(bytes) == bytes.size() && file.flush()) return true;
    }
    io.error(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(file.fileName()),
                                          file.errorString()));
    file.remove(); // a cut record would name no download
    return false;
}

// The chart's tidy export of the whole file, beside it.
int exportTidy(const QString& out, const ConsoleOutput& io) {
    const LpExportResult r = lpExportFile(out, LpExportFormat::Tidy);
    // Warnings are printed but do not change the exit code; only an error does.
    for (const QString& warning : r.warnings)
        io.error(warning);
    if (!r.error.isEmpty()) {
        io.error(
            QStringLiteral("tidy export of %1: %2").arg(QDir::toNativeSeparators(out), r.error));
        return kExitFile;
    }
    QByteArray lines;
    // stdout gets the written paths alone, one on each line, so that a script can read them.
    for (const QString& path : r.written)
        lines += (QDir::toNativeSeparators(path) + u'\n').toUtf8();
    io.out(lines);
    return kExitDone;
}

} // namespace

// Goes from the cheap checks to the costly ones: the paths, then the port, then what the meter
// holds, and only then the file. A refused download therefore leaves no new file behind. The
// download itself runs as timer ticks inside exec(), and `code` carries its outcome back here.
int runLp(const ConsoleArgs& args, const ConsoleOutput& io) {
    const LpArgs& lp = args.lp;
    const int group = lp.group - 1;
    const QString out = QFileInfo(lp.out).absoluteFilePath();
    const QString folder = QFileInfo(out).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        io.error(QStringLiteral("%1: no such directory %2")
                     .arg(QDir::toNativeSeparators(out), QDir::toNativeSeparators(folder)));
        return kExitFile;
    }
    // A new download does not overwrite a file, and a resumed one needs a file to continue.
    if (!lp.resume && QFileInfo::exists(out)) {
        io.error(QStringLiteral("%1 exists; continue it with --resume or choose another --out")
                     .arg(QDir::toNativeSeparators(out)));
        return kExitFile;
    }
    if (lp.resume && !QFileInfo::exists(out)) {
        io.error(QStringLiteral("--resume: %1 does not exist").arg(QDir::toNativeSeparators(out)));
        return kExitFile;
    }

    // Made before the port is opened, so that a signal during the first pass is seen at the check
    // before the download.
    StopSignals stop;
    LineSession session(args.line);
    if (!openPort(session, io)) return kExitPort;
    // The first pass fills the group's data counter, channels and the serial.
    ConsolePoller poller(session);
    const PassReadings first = poller.pass();
    const auto params = decodeParameters(first.pollBlock, false);
    // A pass that is incomplete or cannot be decoded ends here, because the counter, channels and
    // serial below all come from it.
    if (!first.complete || !params) {
        io.error(session.failureText(QStringLiteral("read before download")));
        return failureExitCode(session);
    }

    const int valid = params->Text_Valid_int_num(group).toInt();
    // A count that is not a number reads as 0, and then every --to is refused. --from needs no
    // check of its own, since the options already hold it at or below --to.
    if (lp.to > valid) {
        io.error(QStringLiteral("--to %1: group %2 of the meter holds %3 valid intervals; choose "
                                "--to %3 or less")
                     .arg(lp.to)
                     .arg(lp.group)
                     .arg(valid));
        return kExitUsage;
    }
    // Built from the meter's present values for both cases: a resumed download is compared with
    // it, a new one stores it.
    const LpResumeRecord record = resumeRecordNow(lp, *params);
    if (lp.resume)
        if (const auto code = checkResumeRecord(out, record, io)) return *code;

    if (stop.requested()) { // before anything is written
        io.error(QStringLiteral("stopped by signal %1 before the download began")
                     .arg(stop.signalNumber()));
        return kExitInterrupt;
    }

    QTimer timer;
    timer.setInterval(kDownloadTimerMs);
    ConsoleLpHost host(lp, *params, session, timer);
    QtLpFiles files;
    LpDownload download(session.link(), session.address(), host, files,
                        QCoreApplication::applicationDirPath());
    download.setFilePath(out);

    // A resumed download does not go through Command8_Click(). Its place is worked out from the
    // file, and the download's state is set by hand.
    if (lp.resume) {
        QFile file(out);
        if (!file.open(QIODevice::ReadOnly)) {
            io.error(QStringLiteral("--resume: %1: %2").arg(out, file.errorString()));
            return kExitFile;
        }
        const LpFileProgressResult progress =
            lpFileProgress(file.readAll(), columnLineBytes(*params, group));
        file.close();
        if (!progress.progress) {
            io.error(QStringLiteral("--resume: %1: %2").arg(out, progress.error));
            return kExitFile;
        }
        // Cuts the file back to its whole lines, so that the next record begins on a line of its
        // own. The file was closed first, and one that already ends with a whole line is left
        // alone.
        if (progress.progress->wholeBytes < QFileInfo(out).size() &&
            !QFile::resize(out, progress.progress->wholeBytes)) {
            io.error(
                QStringLiteral("--resume: %1: cannot cut off its unfinished last line").arg(out));
            return kExitFile;
        }
        // Zero-based: with --from 101 and 40 records in the file, `next` is 140, which is interval
        // 141. With --to 140 the last index is 139, so nothing is left to read.
        const int next = lp.from - 1 + progress.progress->records;
        if (next > lp.to - 1) {
            io.out(QStringLiteral("%1 already holds intervals %2 to %3\n")
                       .arg(out)
                       .arg(lp.from)
                       .arg(lp.to)
                       .toUtf8());
            return kExitDone;
        }
        // The options count intervals and groups from 1 and the state from 0, hence the -1 and
        // `group`. The download is armed and the timer started last, when all the other fields are
        // set.
        LpDownloadState& s = download.state();
        s.LP_File_Path = out;
        s.LP_Next_Interval = next;
        s.firstInterval = lp.from - 1;
        s.LP_Last_Interval = lp.to - 1;
        s.group = group;
        s.dataCounter = params->Text_LP_Data_Counter(group).toInt();
        s.LP_Download_Armed = true;
        timer.start();
    } else {
        download.Command8_Click();
        // The click returns no result; a download that is not armed did not start, and the reason,
        // if there is one, was left with the host.
        if (!download.state().LP_Download_Armed) {
            io.error(host.error().isEmpty() ? QStringLiteral("the download did not start")
                                            : host.error());
            return kExitFile;
        }
        // Written before the event loop runs. Without the record the file could not be continued
        // later, so a failure here ends the run.
        if (!writeResumeRecord(out, record, io)) return kExitFile;
    }

    // Where this run begins, which on a resume is not --from. From 101 to 200 with 40 records
    // saved, the progress begins at 40 of 100, while the count for this run's elapsed time begins
    // at 0.
    const int startAt = download.state().LP_Next_Interval;
    const int total = lp.to - lp.from + 1;
    QElapsedTimer elapsed;
    elapsed.start();
    int code = kExitDone;
    // What the file holds when the download stops early (`next`: zero-based).
    const auto savedText = [&](int next) {
        const QString file = QDir::toNativeSeparators(out);
        // A zero-based `next` is also the one-based number of the last saved interval. With --from
        // 101, 100 means that no record is there yet, and 140 means that 101 to 140 are saved.
        if (next < lp.from)
            return QStringLiteral("%1 holds its header lines only, continue with --resume")
                .arg(file);
        return QStringLiteral("%1 holds intervals %2 to %3, continue with --resume")
            .arg(file)
            .arg(lp.from)
            .arg(next);
    };
    // The lambda uses runLp's locals by reference, which holds because exec() runs inside runLp.
    // Each tick checks the line and the stop signal first and then runs one step of the download.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const LpDownloadState& s = download.state();
        if (s.LP_Step_Running) return; // a tick inside a batch's waits
        // A line lost during a step is found here, on a later tick. Each early end stops the timer
        // first, so that no further tick follows.
        if (!session.isOnLine()) {
            timer.stop();
            io.error(session.failureText(
                         QStringLiteral("download at interval %1").arg(s.LP_Next_Interval + 1)) +
                     QStringLiteral("; ") + savedText(s.LP_Next_Interval));
            code = failureExitCode(session);
            return QCoreApplication::exit(code);
        }
        // Looked at between batches only, so a batch under way is finished and its lines are
        // whole.
        if (stop.requested()) {
            timer.stop();
            io.error(QStringLiteral("stopped by signal %1 at interval %2; ")
                         .arg(stop.signalNumber())
                         .arg(s.LP_Next_Interval + 1) +
                     savedText(s.LP_Next_Interval));
            code = kExitInterrupt;
            return QCoreApplication::exit(code);
        }
        // Cleared before each step, so that a failure reported later is not that of an earlier
        // batch.
        session.clearOutcome();
        download.Timer_RS_Lpf_Timer();
        // A file error stops the download's timer and leaves it armed (the
        // window offers to resume): the console ends here, saying why.
        if (!host.error().isEmpty() && !host.finished()) {
            timer.stop();
            io.error(host.error() + QStringLiteral("; ") + savedText(s.LP_Next_Interval));
            code = kExitFile;
            return QCoreApplication::exit(code);
        }
        // `s` refers to the live state, so these numbers already include the batch just read.
        if (io.progressShown)
            io.progress(lpProgressLine(s.LP_Next_Interval - (lp.from - 1), total,
                                       s.LP_Next_Interval - startAt, elapsed.elapsed()));
        if (!s.LP_Download_Armed) { // finished, or stopped on a file error
            timer.stop();
            if (!host.finished()) {
                io.error(host.error());
                code = kExitFile;
            }
            QCoreApplication::exit(code);
        }
    });
    QCoreApplication::exec();
    // With the tidy format the export's paths take the place of the summary line below. Neither is
    // printed after an early end, when `code` is no longer kExitDone.
    if (code == kExitDone && lp.tidy) return exportTidy(out, io);
    if (code == kExitDone)
        io.out(QStringLiteral("%1: intervals %2 to %3 of group %4\n")
                   .arg(QDir::toNativeSeparators(out))
                   .arg(lp.from)
                   .arg(lp.to)
                   .arg(lp.group)
                   .toUtf8());
    return code;
}

} // namespace kv::console

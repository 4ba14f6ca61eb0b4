// kv4870 set: the window's setting writes after a complete pass, then a pass
// that reads them back.
#include "console/commands.h"
#include "console/exit_codes.h"
#include "console/set_plan.h"
#include "console/stop_signals.h"
#include "ports/console_poll.h"
#include "ports/line_values.h"
#include "settings/setting_commands.h"

#include <QElapsedTimer>
#include <algorithm>

namespace kv::console {

namespace {

// One run of `set`: the pass before, the writes, the read-back, each a
// method; the writer the poll pass calls in between.
class SetRun {
  public:
    SetRun(const ConsoleArgs& args, const ConsoleOutput& io)
        : set_(args.set), io_(io), session_(args.line), baud_(args.line.baud),
          stopBits_(args.line.stopBits), expected_{set_, {}, {}, {}, 0, {}},
          named_(setInputs(set_)) {}

    int run() {
        if (!openPort(session_, io_)) return kExitPort;
        ConsolePoller poller(session_, [this](PendingCommand c) { write(c); });
        if (const auto code = readBefore(poller)) return *code;
        if (stop_.requested()) {
            io_.error(
                QStringLiteral("stopped by signal %1 before writing").arg(stop_.signalNumber()));
            return kExitInterrupt;
        }
        if (const auto code = writePasses(poller)) return *code;
        return readBack(poller);
    }

  private:
    int passFailed(const QString& what) {
        io_.error(session_.failureText(what));
        return failureExitCode(session_);
    }

    // What the meter holds now: the channels not given, and whether a group's
    // data counter changes (the meter then deletes that group's records).
    std::optional<int> readBefore(ConsolePoller& poller) {
        const PassReadings before = poller.pass();
        const auto current = decodeMeterValues(before);
        if (!before.complete || !current) return passFailed(QStringLiteral("read before setting"));
        for (int g = 0; g < 2; ++g) {
            const auto& given = g == 0 ? set_.group1 : set_.group2;
            if (!given) continue;
            QStringList& texts = g == 0 ? expected_.group1Texts : expected_.group2Texts;
            texts = groupSettingTexts(*given, *current, g);
            named_ += groupInputs(g, texts);
            // The meter clears a group whose data counter or interval changes;
            // the window asks for the counter only, the console for both.
            const QString reported = QString::number(current->lpDataCounter[std::size_t(g)]);
            const QString interval = QString::number(current->lpInterval[std::size_t(g)]);
            QStringList changes;
            if (groupSettingNeedsConfirmation(given->front(), reported))
                changes << QStringLiteral("the data counter changes from %1 to %2")
                               .arg(reported, given->front());
            if (given->at(1) != interval)
                changes << QStringLiteral("the interval changes from %1 to %2 min")
                               .arg(interval, given->at(1));
            if (!changes.isEmpty() && !set_.yes) {
                io_.error(QStringLiteral("--group%1: %2. %3. Add --yes to confirm.")
                              .arg(g + 1)
                              .arg(changes.join(QStringLiteral(" and ")),
                                   kDeleteLoadProfileQuestion.trimmed()));
                return kExitUsage;
            }
        }
        return std::nullopt;
    }

    // The writes, in the window's order, after complete passes; the display
    // items one a pass, as the window sends one a press.
    std::optional<int> writePasses(ConsolePoller& poller) {
        poller.flags() = setFlags(set_, named_);
        const NamedInputs common = named_;
        for (int pass = 0; pass < std::max<qsizetype>(1, set_.displayItems.size()); ++pass) {
            if (pass < set_.displayItems.size()) {
                named_ = common + displayInputs(set_.displayItems[pass]);
                poller.flags().Flag_Display_Item = true;
            }
            const PassReadings r = poller.pass();
            if (failed_) return passFailed(settingName(*failed_));
            if (!notWritten_.isEmpty() || stop_.requested()) return stopped(pass);
            if (!r.complete) return passFailed(QStringLiteral("read before writing"));
        }
        return std::nullopt;
    }

    // A signal held back the writes after the one under way.
    int stopped(int pass) {
        for (qsizetype later = pass + 1; later < set_.displayItems.size(); ++later)
            notWritten_ << PendingCommand::Display_Item;
        QByteArray report;
        for (const PendingCommand c : sent_)
            report += (settingName(c) + QStringLiteral(": written, not read back\n")).toUtf8();
        for (const PendingCommand c : notWritten_)
            report += (settingName(c) + QStringLiteral(": not written\n")).toUtf8();
        io_.out(report);
        io_.error(QStringLiteral("stopped by signal %1 after %2 of %3 writes")
                      .arg(stop_.signalNumber())
                      .arg(sent_.size())
                      .arg(sent_.size() + notWritten_.size()));
        return kExitInterrupt;
    }

    int readBack(ConsolePoller& poller) {
        expected_.msSinceClockWrite = sinceClock_.isValid() ? sinceClock_.elapsed() : 0;
        const PassReadings after = poller.pass();
        const auto values = decodeMeterValues(after);
        if (!after.complete || !values) return passFailed(QStringLiteral("read-back"));
        expected_.msSinceClockWrite = sinceClock_.isValid() ? sinceClock_.elapsed() : 0;
        const QStringList differences = readBackDifferences(expected_, *values);
        for (const QString& d : differences)
            io_.error(QStringLiteral("read-back differs: ") + d);
        QByteArray report;
        for (const PendingCommand c : sent_) {
            const bool clear = c == PendingCommand::Clr_kWh || c == PendingCommand::Clr_G1_Data ||
                               c == PendingCommand::Clr_G2_Data;
            const QString name = settingName(c);
            const bool differs =
                std::any_of(differences.begin(), differences.end(),
                            [&](const QString& d) { return d.startsWith(name + u':'); });
            report += (name + (clear     ? QStringLiteral(": accepted\n")
                               : differs ? QStringLiteral(": written, read back different\n")
                                         : QStringLiteral(": written and read back\n")))
                          .toUtf8();
        }
        io_.out(report);
        return differences.isEmpty() ? kExitDone : kExitRefused;
    }

    // The poll pass came to a raised flag: the command's inputs from the
    // named values, its write, and where the line follows the meter.
    void write(PendingCommand command) {
        if (stop_.requested()) { // the write under way has ended; no more go out
            notWritten_ << command;
            return;
        }
        if (command == PendingCommand::SetTime) {
            expected_.clockWritten = set_.time ? *set_.time : QDateTime::currentDateTime();
            sinceClock_.start();
        }
        const SettingCommand& entry = settingCommand(command);
        const std::optional<SettingInputs> inputs =
            inputsFrom(entry, named_, expected_.clockWritten);
        // The flags follow the named values and the options were checked as
        // the window checks them: anything else is this program's fault.
        if (!inputs) qFatal("set: no value for %s", entry.writer.data());
        const std::optional<SettingWrite> w = settingWrite(entry, *inputs);
        if (!w) qFatal("set: %s refused an input its option accepted", entry.writer.data());
        ModbusLink& link = session_.link();
        link.Comm_OK = false; // a write that cannot go out (off line) is not sent
        sendSettingWrite(link, session_.address(), *w);
        expected_.written[command] = *w;
        // Whatever the outcome, the tool follows the meter to its new line setting.
        const LineFollow next = lineFollow(entry, *inputs, w);
        if (next.address) session_.address() = *next.address;
        if (next.baudIndex)
            baud_ =
                kBaudRates.at(std::size_t(*next.baudIndex)); // the request went at the old speed
        if (next.stopBitsIndex) stopBits_ = *next.stopBitsIndex + 1;
        if (next.baudIndex || next.stopBitsIndex) session_.setLine(baud_, stopBits_);
        if (link.Comm_OK)
            sent_ << command;
        else if (!failed_)
            failed_ = command;
    }

    const SetArgs& set_;
    const ConsoleOutput& io_;
    StopSignals stop_; // a signal waits for the pass or write under way
    LineSession session_;
    int baud_;
    int stopBits_;
    SetExpectation expected_;
    NamedInputs named_;
    QElapsedTimer sinceClock_;
    QList<PendingCommand> sent_;
    QList<PendingCommand> notWritten_; // held back by a signal
    std::optional<PendingCommand> failed_;
};

} // namespace

int runSet(const ConsoleArgs& args, const ConsoleOutput& io) {
    return SetRun(args, io).run();
}

} // namespace kv::console

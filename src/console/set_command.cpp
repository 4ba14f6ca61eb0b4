// kv4870 set: the window's setting writes after a complete pass, then a pass
// that reads them back.
#include "console/commands.h"
#include "console/console_poll.h"
#include "console/exit_codes.h"
#include "console/set_plan.h"
#include "console/stop_signals.h"
#include "settings/setting_commands.h"

#include <QElapsedTimer>
#include <algorithm>

namespace kv::console {

namespace {
const int kBauds[] = {9600, 19200};
}

int runSet(const ConsoleArgs& args, const ConsoleOutput& io) {
    const SetArgs& set = args.set;
    StopSignals stop; // a signal waits for the pass or write under way
    LineSession session(args.line);
    if (!openPort(session, io)) return kExitPort;
    int baud = args.line.baud;
    int stopBits = args.line.stopBits;
    SetExpectation expected{set, {}, {}, {}, 0};
    QElapsedTimer sinceClock;
    int displayIndex = -1;
    QList<PendingCommand> sent;
    std::optional<PendingCommand> failed;

    ModbusLink& link = session.link();
    std::uint16_t& address = session.address();
    // The inputs the window's controls would hold for each command.
    const auto inputs = [&](PendingCommand command) {
        SettingInputs in;
        const auto text = [&](const QString& t) { in.values.push_back({t, -1}); };
        const auto index = [&](int i) { in.values.push_back({{}, i}); };
        switch (command) {
        case PendingCommand::SetTime:
            in.now = expected.clockWritten;
            break;
        case PendingCommand::Modbus_Add:
            text(*set.address);
            break;
        case PendingCommand::Modbus_BaudRate:
            index(*set.baudIndex);
            break;
        case PendingCommand::Change_StopBit:
            index(*set.stopBitsIndex);
            break;
        case PendingCommand::CT_Ratio:
            text(*set.ct);
            break;
        case PendingCommand::PT_Ratio:
            text(*set.pt);
            break;
        case PendingCommand::Scroll_Time:
            index(*set.scrollIndex);
            break;
        case PendingCommand::Display_Item: {
            const auto& [position, item] = set.displayItems[displayIndex];
            text(item);
            index(position);
            break;
        }
        case PendingCommand::LP_G1_Set:
            for (const QString& t : expected.group1Texts)
                text(t);
            break;
        case PendingCommand::LP_G2_Set:
            for (const QString& t : expected.group2Texts)
                text(t);
            break;
        case PendingCommand::ChangeWiring:
            index(*set.wiringIndex);
            break;
        case PendingCommand::change_VT:
            text(set.pt2->first);
            text(set.pt2->second);
            break;
        case PendingCommand::Dis_MFGSerial:
        case PendingCommand::Clr_G1_Data:
        case PendingCommand::Clr_G2_Data:
        case PendingCommand::Clr_kWh:
            break;
        }
        return in;
    };
    QList<PendingCommand> notWritten; // held back by a signal
    const auto writer = [&](PendingCommand command) {
        if (stop.requested()) { // the write under way has ended; no more go out
            notWritten << command;
            return;
        }
        link.Comm_OK = true;
        if (command == PendingCommand::SetTime) {
            expected.clockWritten = set.time ? *set.time : QDateTime::currentDateTime();
            sinceClock.start();
        }
        const SettingCommand& entry = settingCommand(command);
        const std::optional<SettingWrite> write = settingWrite(entry, inputs(command));
        if (write) sendSettingWrite(link, address, *write);
        switch (entry.followUp) {
        case FollowUp::None:
            break;
        case FollowUp::Address:
            // Whatever the outcome, the tool follows the meter to its new address.
            if (const auto next = firstRegisterValue(write)) address = *next;
            break;
        case FollowUp::BaudRate:
            baud = kBauds[*set.baudIndex]; // the request went at the old speed
            session.setLine(baud, stopBits);
            break;
        case FollowUp::StopBits:
            stopBits = *set.stopBitsIndex + 1;
            session.setLine(baud, stopBits);
            break;
        }
        if (link.Comm_OK)
            sent << command;
        else if (!failed)
            failed = command;
    };
    ConsolePoller poller(session, writer);
    const auto passFailed = [&](const QString& what) {
        io.error(session.failureText(what));
        return session.failureExitCode();
    };

    // What the meter holds now: the channels not given, and whether a group's
    // data counter changes (the meter then deletes that group's records).
    const PassReadings before = poller.pass();
    const auto current = decodeMeterValues(before);
    if (!before.complete || !current) return passFailed(QStringLiteral("read before setting"));
    for (int g = 0; g < 2; ++g) {
        const auto& given = g == 0 ? set.group1 : set.group2;
        if (!given) continue;
        (g == 0 ? expected.group1Texts : expected.group2Texts) =
            groupSettingTexts(*given, *current, g);
        // The meter clears a group whose data counter or interval changes; the
        // window asks for the counter only, the console for both.
        const QString reported = QString::number(current->lpDataCounter[std::size_t(g)]);
        const QString interval = QString::number(current->lpInterval[std::size_t(g)]);
        QStringList changes;
        if (groupSettingNeedsConfirmation(given->front(), reported))
            changes << QStringLiteral("the data counter changes from %1 to %2")
                           .arg(reported, given->front());
        if (given->at(1) != interval)
            changes << QStringLiteral("the interval changes from %1 to %2 min")
                           .arg(interval, given->at(1));
        if (!changes.isEmpty() && !set.yes) {
            io.error(QStringLiteral("--group%1: %2. %3. Add --yes to confirm.")
                         .arg(g + 1)
                         .arg(changes.join(QStringLiteral(" and ")),
                              kDeleteLoadProfileQuestion.trimmed()));
            return kExitUsage;
        }
    }

    if (stop.requested()) {
        io.error(QStringLiteral("stopped by signal %1 before writing").arg(stop.signalNumber()));
        return kExitInterrupt;
    }
    // The writes, in the window's order, after complete passes.
    poller.flags() = setFlags(set);
    for (int pass = 0; pass < std::max<qsizetype>(1, set.displayItems.size()); ++pass) {
        if (pass < set.displayItems.size()) {
            displayIndex = pass;
            poller.flags().Flag_Display_Item = true;
        }
        const PassReadings r = poller.pass();
        if (failed) return passFailed(settingName(*failed));
        if (!notWritten.isEmpty() || stop.requested()) {
            for (qsizetype later = pass + 1; later < set.displayItems.size(); ++later)
                notWritten << PendingCommand::Display_Item;
            QByteArray report;
            for (const PendingCommand c : sent)
                report += (settingName(c) + QStringLiteral(": written, not read back\n")).toUtf8();
            for (const PendingCommand c : notWritten)
                report += (settingName(c) + QStringLiteral(": not written\n")).toUtf8();
            io.out(report);
            io.error(QStringLiteral("stopped by signal %1 after %2 of %3 writes")
                         .arg(stop.signalNumber())
                         .arg(sent.size())
                         .arg(sent.size() + notWritten.size()));
            return kExitInterrupt;
        }
        if (!r.complete) return passFailed(QStringLiteral("read before writing"));
    }

    expected.msSinceClockWrite = sinceClock.isValid() ? sinceClock.elapsed() : 0;
    const PassReadings after = poller.pass();
    const auto values = decodeMeterValues(after);
    if (!after.complete || !values) return passFailed(QStringLiteral("read-back"));
    expected.msSinceClockWrite = sinceClock.isValid() ? sinceClock.elapsed() : 0;
    const QStringList differences = readBackDifferences(expected, *values);
    for (const QString& d : differences)
        io.error(QStringLiteral("read-back differs: ") + d);
    QByteArray report;
    for (const PendingCommand c : sent) {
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
    io.out(report);
    return differences.isEmpty() ? kExitDone : kExitRefused;
}

} // namespace kv::console

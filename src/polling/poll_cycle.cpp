#include "polling/poll_cycle.h"

#include "meter/poll_block.h"
#include "meter/register_map.h"
#include "modbus/modbus_link.h"
#include "polling/poll_reads_decode.h"
#include "settings/pending_command_texts.h"

namespace kv {

PollCycle::PollCycle(ModbusLink& link, const bool& isOnLine, const std::uint16_t& address,
                     PendingFlags& flags, bool& displayItemRefresh, PollHost& host,
                     QChar decimalSeparator)
    : link_(link), isOnLine_(isOnLine), address_(address), flags_(flags),
      displayItemRefresh_(displayItemRefresh), host_(host), separator_(decimalSeparator) {}

void PollCycle::tick() {
    if (running_) {
        tickDue_ = true;
        return;
    }
    // A scheduled next pass may arrive after the tool went off line or a
    // download took the line over; it must not touch the meter then.
    if (!isOnLine_ || !host_.pollingEnabled()) return;
    running_ = true;
    tickDue_ = false;
    const std::uint32_t started = link_.clock().nowMs();
    readings_ = {};
    values_ = {};
    runPass();
    if (!readings_.pollBlock.isEmpty())
        readings_.clockReplyAgeMs = elapsedMs(link_.clock().nowMs(), clockReplyMs_);
    values_.complete = readings_.complete;
    values_.clockReplyAgeMs = readings_.clockReplyAgeMs;
    host_.passEnded(readings_, values_);
    const bool overran = elapsedMs(link_.clock().nowMs(), started) >= kIntervalMs;
    running_ = false;
    const bool due = tickDue_ || overran;
    tickDue_ = false;
    if (due && isOnLine_ && host_.pollingEnabled()) host_.scheduleNextPass();
}

void PollCycle::read(const RegisterSpan& span) {
    if (const auto data = link_.Modbus_Read(address_, span.functionCode, span.start, span.count))
        Rx_Buffer.append(*data);
}

void PollCycle::runPass() {
    QByteArray& rx = Rx_Buffer;

    rx.clear();
    host_.setOnlineText(QStringLiteral("On Line"));
    link_.Comm_OK = true;

    for (int i = 0; i < reg::kPollBlockReads; ++i) {
        read(reg::kPollReads[i]);
        if (!link_.Comm_OK) return;
        if (i == 0) clockReplyMs_ = link_.clock().nowMs();
    }
    if (rx.size() == kPollBlockBytes) {
        readings_.pollBlock = rx;
        decodeRead(values_, QuantityRead::PollBlock, rx);
    }
    if (isOnLine_ && values_.pollBlock) host_.Decode_Poll_Block(values_);
    if (!link_.Comm_OK) return;

    rx.clear();
    read(reg::kFrequency);
    if (!link_.Comm_OK) return;
    readings_.frequency = rx;
    decodeRead(values_, QuantityRead::Frequency, rx);
    if (isOnLine_)
        if (const auto text = frequencyText(values_, separator_)) host_.showFrequency(*text);
    if (!link_.Comm_OK) return;

    rx.clear();
    read(reg::kPhaseEnergy);
    if (link_.Comm_OK) {
        readings_.phaseEnergy = rx;
        decodeRead(values_, QuantityRead::PhaseEnergy, rx);
    }
    if (isOnLine_ && link_.Comm_OK && values_.phaseEnergy) host_.Decode_Phase_Energy(values_);
    host_.Refresh_LP_Interval_Lists();
    // Removes the list check's message; a failed read 7 keeps its own message,
    // the only reason the operator is given for the tool going off line.
    if (!link_.Comm_OK) return;
    host_.setText6(QString());

    rx.clear();
    read(reg::kRatios);
    if (!link_.Comm_OK) return;
    readings_.ratios = rx;
    decodeRead(values_, QuantityRead::Ratios, rx);
    if (isOnLine_)
        if (const auto ratios = ratioTexts(values_, separator_))
            host_.showRatios(ratios->txt_PTRatio, ratios->txt_CTRatio);

    if (!link_.Comm_OK) return;
    rx.clear();
    read(reg::kPtRatio2);
    if (!link_.Comm_OK) return;
    readings_.ptRatio2 = rx;
    decodeRead(values_, QuantityRead::PtRatio2, rx);
    readings_.complete = true;
    if (isOnLine_)
        if (const auto text = ptRatio2Text(values_, separator_)) host_.showPtRatio2(*text);

    dispatch();
}

void PollCycle::dispatch() {
    for (const FlagEntry& entry : kFlagServiceOrder) {
        // Off line the writers would send nothing and their commands would be
        // lost; they stay pending for the first complete pass back on line.
        if (!link_.Comm_OK || !isOnLine_) return;
        bool& flag = flags_.*entry.flag;
        if (!flag) continue;
        flag = false;
        host_.runWriter(entry.command);
        if (entry.command == PendingCommand::Display_Item) displayItemRefresh_ = true;
        // Off line by hand while the write waited: the flag is down and the
        // request may or may not have reached the meter, so the operator is told.
        if (link_.Comm_OK && !isOnLine_) host_.setText6(droppedCommandText(entry.command));
    }
}

} // namespace kv

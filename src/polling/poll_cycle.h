#pragma once

#include "meter/meter_values.h"
#include "meter/pass_readings.h"
#include "settings/pending_flags.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <cstdint>

namespace kv {

class ModbusLink;
struct RegisterSpan;

// What a poll pass needs from the window. Everything here runs on the
// window's thread, possibly while a transaction of the pass waits.
class PollHost {
  public:
    virtual ~PollHost() = default;

    virtual void setOnlineText(const QString& text) = 0; // txt_Online
    // `values` hold the complete poll block.
    virtual void Decode_Poll_Block(const MeterValues& values) = 0;
    virtual void showFrequency(const QString& txtFrequency) = 0;
    // `values` hold the per-phase energy read.
    virtual void Decode_Phase_Energy(const MeterValues& values) = 0;
    virtual void Refresh_LP_Interval_Lists() = 0;
    virtual void setText6(const QString& text) = 0;
    virtual void showRatios(const QString& txt_PTRatio, const QString& txt_CTRatio) = 0;
    virtual void showPtRatio2(const QString& txtPTRatio2) = 0;
    // Sends the command's write, built from what the window's controls hold
    // now; the flag is already lowered.
    virtual void runWriter(PendingCommand command) = 0;
    // Whether the poll timer (Timer1Sec) is enabled.
    virtual bool pollingEnabled() const = 0;
    // Start the next pass as soon as the event loop is back (a zero-time
    // single shot that calls tick()), and restart the poll timer's interval.
    virtual void scheduleNextPass() = 0;
    // After every pass that started, complete or not, with the data it read
    // and their one decode.
    virtual void passEnded(const PassReadings& readings, const MeterValues& values) {
        (void)readings;
        (void)values;
    }
};

// The poll timer's work: one pass of nine reads, their one decode and the
// dispatch of the pending commands.
class PollCycle {
  public:
    static constexpr std::uint32_t kIntervalMs = 201;

    PollCycle(ModbusLink& link, const bool& isOnLine, const std::uint16_t& address,
              PendingFlags& flags, bool& displayItemRefresh, PollHost& host,
              QChar decimalSeparator = u'.');

    // Body of Timer1Sec_Timer. A tick that comes while a pass runs (from a
    // transaction's wait) only marks that the next pass is due; the running
    // pass then asks the host to start it as soon as it ends.
    void tick();

    bool passRunning() const { return running_; }

  private:
    void runPass();
    void dispatch();
    // One poll read to the current Meter_Address; a good reply's data bytes
    // go to the end of Rx_Buffer.
    void read(const RegisterSpan& span);

    ModbusLink& link_;
    const bool& isOnLine_;
    const std::uint16_t& address_;
    PendingFlags& flags_;
    bool& displayItemRefresh_;
    PollHost& host_;
    QChar separator_;

    // The data bytes of the pass's good reads since it last emptied it: reads
    // 1 to 5 one after the other (the poll block), then each later read alone.
    QByteArray Rx_Buffer;
    PassReadings readings_;
    MeterValues values_;             // decoded read by read as the replies come
    std::uint32_t clockReplyMs_ = 0; // when read 1's reply came, on the link's clock
    bool running_ = false;
    bool tickDue_ = false;
};

} // namespace kv

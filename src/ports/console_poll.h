#pragma once

#include "meter/pass_readings.h"
#include "polling/poll_cycle.h"
#include "ports/line_session.h"
#include "settings/pending_flags.h"

#include <functional>

namespace kv {

// A poll pass without a window (the console's commands, the logger's lines):
// it shows nothing, keeps the pass's readings and hands the pending commands
// to `writer`.
class ConsolePollHost final : public PollHost {
  public:
    using Writer = std::function<void(PendingCommand)>;
    explicit ConsolePollHost(Writer writer) : writer_(std::move(writer)) {}

    void setOnlineText(const QString&) override {}
    void Decode_Poll_Block(const MeterValues&) override {}
    void showFrequency(const QString&) override {}
    void Decode_Phase_Energy(const MeterValues&) override {}
    void Refresh_LP_Interval_Lists() override {}
    void setText6(const QString&) override {}
    void showRatios(const QString&, const QString&) override {}
    void showPtRatio2(const QString&) override {}
    void runWriter(PendingCommand command) override {
        if (writer_) writer_(command);
    }
    bool pollingEnabled() const override { return true; }
    // The console starts every pass itself.
    void scheduleNextPass() override {}
    void passEnded(const PassReadings& readings, const MeterValues&) override { last_ = readings; }

    const PassReadings& last() const { return last_; }
    void forget() { last_ = {}; }

  private:
    Writer writer_;
    PassReadings last_;
};

// One poll pass at a time through the window's PollCycle; raised flags are
// served after a complete pass, as in the window.
class ConsolePoller {
  public:
    ConsolePoller(LineSession& session, ConsolePollHost::Writer writer = {});

    // Runs one pass and returns what it read.
    PassReadings pass();
    PendingFlags& flags() { return flags_; }

  private:
    LineSession& session_;
    PendingFlags flags_;
    bool displayItemRefresh_ = true;
    ConsolePollHost host_;
    PollCycle cycle_;
};

} // namespace kv

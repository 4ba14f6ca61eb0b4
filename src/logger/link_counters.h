#pragma once

#include "modbus/link_observer.h"

#include <QDateTime>
#include <QMetaType>
#include <array>
#include <cstdint>

namespace kv::logger {

// The link's running totals of one line, as the metrics show them.
struct LinkCounters {
    // Upper bounds of the response-time buckets, seconds.
    static constexpr std::array<double, 8> kBuckets{0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1.0};
    std::uint64_t requests = 0; // transactions begun (first attempts)
    std::uint64_t attempts = 0; // every request sent, retries included
    std::uint64_t goodReplies = 0;
    std::uint64_t crcErrors = 0;
    std::uint64_t addressErrors = 0;
    std::uint64_t timeOuts = 0;
    std::uint64_t giveUps = 0;
    std::array<std::uint64_t, kBuckets.size()> responseBuckets{}; // each counts its own span
    double responseSum = 0;                                       // seconds
};

// Counts a line's traffic and notes when the last good reply came.
class CountingObserver final : public LinkObserver {
  public:
    void requestSent(const QByteArray& frame, int attempt, const ClockReading& at) override;
    void replyReceived(const QByteArray& reply, ReplyCheck check, const ClockReading& at) override;
    void attemptTimedOut(const QByteArray& partial, int attempt, const ClockReading& at) override;
    void gaveUp(const ClockReading& at) override;

    const LinkCounters& counters() const { return counters_; }
    // The wall-clock moment of the last good reply; invalid before any.
    QDateTime lastReply() const { return lastReply_; }

  private:
    LinkCounters counters_;
    ClockReading sentAt_;
    QDateTime lastReply_;
};

} // namespace kv::logger

Q_DECLARE_METATYPE(kv::logger::LinkCounters)

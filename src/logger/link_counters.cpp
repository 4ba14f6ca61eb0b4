#include "logger/link_counters.h"

namespace kv::logger {

void CountingObserver::requestSent(const QByteArray&, int attempt, const ClockReading& at) {
    if (attempt == 1) ++counters_.requests;
    ++counters_.attempts;
    sentAt_ = at;
}

void CountingObserver::replyReceived(const QByteArray&, ReplyCheck check, const ClockReading& at) {
    if (check == ReplyCheck::CrcError) {
        ++counters_.crcErrors;
        return;
    }
    if (check == ReplyCheck::AddressError) {
        ++counters_.addressErrors;
        return;
    }
    ++counters_.goodReplies;
    lastReply_ = QDateTime::currentDateTime();
    // The millisecond counter wraps: the difference modulo 2^32 is right.
    const std::int64_t us = std::int64_t(std::uint32_t(at.ms - sentAt_.ms)) * 1000 +
                            std::int64_t(at.subUs) - std::int64_t(sentAt_.subUs);
    const double seconds = double(std::max<std::int64_t>(0, us)) / 1e6;
    counters_.responseSum += seconds;
    std::size_t i = 0;
    while (i + 1 < LinkCounters::kBuckets.size() && seconds > LinkCounters::kBuckets[i])
        ++i;
    // Past the last bound the reply only counts in +Inf (the total of good replies).
    if (seconds <= LinkCounters::kBuckets[i]) ++counters_.responseBuckets[i];
}

void CountingObserver::attemptTimedOut(const QByteArray&, int, const ClockReading&) {
    ++counters_.timeOuts;
}

void CountingObserver::gaveUp(const ClockReading&) {
    ++counters_.giveUps;
}

} // namespace kv::logger

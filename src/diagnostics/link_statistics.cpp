/*
 * Sorts line events into one row of counters per function, start and quantity, and keeps bounded
 * samples of response times and pass periods, from which spreads are computed on demand. All times
 * passed in must share the records' microsecond scale, with -1 marking a moment that has not
 * happened yet.
 */
#include "diagnostics/link_statistics.h"

#include "diagnostics/frame_meaning.h"
#include "modbus/frames.h"

#include <algorithm>
#include <cmath>

namespace kv {

Spread spreadOf(std::vector<std::int64_t> s) {
    Spread out;
    out.count = static_cast<int>(s.size());
    // Leaves the zeros in place; front() and the clamp below both need at least one sample.
    if (s.empty()) return out;
    std::sort(s.begin(), s.end());
    const auto rank = [&](double p) {
        // With 10 samples the median is rank ceil(5.0) = 5, index 4, and p95 is rank ceil(9.5) =
        // 10, index 9.
        const auto r = static_cast<std::size_t>(std::ceil(p * static_cast<double>(s.size())));
        return s[std::clamp<std::size_t>(r, 1, s.size()) - 1];
    };
    out.min = s.front();
    out.max = s.back();
    out.median = rank(0.5);
    out.p95 = rank(0.95);
    return out;
}

void LinkStatistics::keep(std::deque<std::int64_t>& samples, std::int64_t value) {
    samples.push_back(value);
    if (samples.size() > kKeptSamples) samples.pop_front();
}

// The returned reference lasts only until another row is added, since growing rows_ may move them.
TransactionStats& LinkStatistics::rowFor(const FrameRecord& r) {
    for (TransactionStats& row : rows_)
        if (row.function == r.function && row.start == r.start && row.quantity == r.quantity)
            return row;
    TransactionStats row;
    row.name = describeTransaction(r.function, r.start, r.quantity);
    row.function = r.function;
    row.start = r.start;
    row.quantity = r.quantity;
    rows_.push_back(std::move(row));
    return rows_.back();
}

void LinkStatistics::add(const FrameRecord& r) {
    if (sinceUs_ < 0) sinceUs_ = r.monoUs;
    bytes_ += r.bytes.size();
    TransactionStats& row = rowFor(r);
    switch (r.event) {
    case FrameEvent::Request:
        ++row.attempts;
        if (r.attempt <= 1)
            ++row.requests;
        else
            ++row.retries;
        break;
    case FrameEvent::Reply:
        // The order matters: exceptions are sorted out before the check result is looked at, so
        // one reply raises exactly one counter, and another slave's exception counts as an address
        // error.
        if (isForeignException(r))
            ++row.addressErrors;
        else if (exceptionReplyCode(r.bytes) >= 0)
            ++row.exceptions;
        else if (r.check == ReplyCheck::CrcError)
            ++row.crcErrors;
        else if (r.check == ReplyCheck::AddressError)
            ++row.addressErrors;
        else if (r.check == ReplyCheck::BadReply)
            ++row.badReplies;
        else {
            ++row.goodReplies;
            lastGoodUs_ = r.monoUs;
            if (r.responseUs >= 0) keep(row.responseUs, r.responseUs);
        }
        break;
    case FrameEvent::TimeOut:
        // An exception found among a timed-out attempt's bytes is counted as such instead of as a
        // time-out.
        if (isForeignException(r))
            ++row.addressErrors;
        else if (exceptionReplyCode(r.bytes) >= 0)
            ++row.exceptions;
        else
            ++row.timeOuts;
        break;
    case FrameEvent::GiveUp:
        ++row.giveUps;
        lineEnded(); // the window goes off line at a give-up
        break;
    }
    // A time-out and a give-up each add an entry here, also when both belong to one transaction.
    if (isErrorFrame(r)) errorTimes_.push_back(r.monoUs);
}

void LinkStatistics::passEnded(std::int64_t atUs, bool onLine) {
    ++passes_;
    if (!onLine) {
        lineEnded();
        return;
    }
    // The first pass after going off line only sets the starting point, so the idle gap never
    // enters the periods. Passes ending at 1,000,000 and 1,500,000 add one sample of 500,000.
    if (lastPassUs_ >= 0) keep(passPeriods_, atUs - lastPassUs_);
    lastPassUs_ = atUs;
}

void LinkStatistics::reset(std::int64_t atUs) {
    *this = LinkStatistics{};
    // Set after the wipe, so the byte rate counts from the reset and not from the next event.
    sinceUs_ = atUs;
}

Spread LinkStatistics::responseTimes(const TransactionStats& row) const {
    return spreadOf({row.responseUs.begin(), row.responseUs.end()});
}

Spread LinkStatistics::passPeriods() const {
    return spreadOf({passPeriods_.begin(), passPeriods_.end()});
}

int LinkStatistics::errorsInLastMinute(std::int64_t nowUs) {
    // Drops expired entries from the front for good, so `nowUs` should not go backwards between
    // calls. At 100,000,000 an error at 40,000,000 is already out.
    while (!errorTimes_.empty() && errorTimes_.front() <= nowUs - kErrorWindowUs)
        errorTimes_.pop_front();
    return static_cast<int>(errorTimes_.size());
}

double LinkStatistics::bytesPerSecond(std::int64_t nowUs) const {
    if (sinceUs_ < 0 || nowUs <= sinceUs_) return 0;
    return static_cast<double>(bytes_) * 1e6 / static_cast<double>(nowUs - sinceUs_);
}

} // namespace kv

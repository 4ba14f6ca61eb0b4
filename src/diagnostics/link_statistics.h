#pragma once

#include "diagnostics/frame_record.h"

#include <QString>
#include <cstdint>
#include <deque>
#include <vector>

namespace kv {

// Smallest, median, 95th percentile and largest of a set of durations (µs);
// count 0 when there were none.
struct Spread {
    int count = 0;
    std::int64_t min = 0, median = 0, p95 = 0, max = 0;
};
// The nearest-rank percentiles of `samples` (taken by value: it is reordered).
Spread spreadOf(std::vector<std::int64_t> samples);

// The counts of one kind of transaction: one poll read, or one write.
struct TransactionStats {
    QString name; // "read holding 4096 ×100", "write 4130 ×1"
    std::uint8_t function = 0;
    std::uint16_t start = 0, quantity = 0;
    int requests = 0; // transactions begun (first attempts)
    int attempts = 0; // requests sent, first attempts and retries
    int goodReplies = 0;
    int badReplies = 0; // whole, good CRC, but not the reply asked for
    int crcErrors = 0;
    int addressErrors = 0;
    int exceptions = 0;
    int timeOuts = 0; // attempts that ran out, exceptions not counted
    int retries = 0;  // attempts after the first
    int giveUps = 0;
    std::deque<std::int64_t> responseUs; // the latest good replies' times
};

// Counts every line event by transaction, the pass period and the bytes, over
// the link's clock (µs, unwrapped). The status bar's counters and the
// statistics window read the same numbers.
class LinkStatistics {
  public:
    static constexpr std::size_t kKeptSamples = 10000;
    static constexpr std::int64_t kErrorWindowUs = 60'000'000;

    void add(const FrameRecord& r);
    // A poll pass ended; `onLine`: the tool is still on line after it. The
    // pass period is measured between consecutive passes on line only.
    void passEnded(std::int64_t atUs, bool onLine = true);
    // The tool went off line: the next pass starts a new run of passes.
    void lineEnded() { lastPassUs_ = -1; }
    void reset(std::int64_t atUs);

    const std::vector<TransactionStats>& transactions() const { return rows_; }
    Spread responseTimes(const TransactionStats& row) const;
    Spread passPeriods() const;
    int passes() const { return passes_; }
    // Line events that were errors in the minute before `nowUs`.
    int errorsInLastMinute(std::int64_t nowUs);
    // When the last good reply came, or -1.
    std::int64_t lastGoodReplyUs() const { return lastGoodUs_; }
    std::int64_t bytes() const { return bytes_; }
    // Bytes both ways a second since the reset (or the first event).
    double bytesPerSecond(std::int64_t nowUs) const;

  private:
    TransactionStats& rowFor(const FrameRecord& r);
    static void keep(std::deque<std::int64_t>& samples, std::int64_t value);

    std::vector<TransactionStats> rows_;
    std::deque<std::int64_t> errorTimes_;
    std::deque<std::int64_t> passPeriods_;
    std::int64_t lastPassUs_ = -1;
    std::int64_t lastGoodUs_ = -1;
    std::int64_t sinceUs_ = -1;
    std::int64_t bytes_ = 0;
    int passes_ = 0;
};

} // namespace kv

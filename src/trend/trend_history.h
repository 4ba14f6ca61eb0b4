#pragma once

#include "trend/trend_channels.h"

#include <QList>
#include <QPointF>
#include <cstddef>
#include <utility>
#include <vector>

namespace kv {

// The longest window the trend shows.
inline constexpr qint64 kTrendLongestSpanMs = 60 * 60 * 1000;
// Samples for the longest window at the fastest pass the line allows: nine
// reads at 19200 baud take more than 0.5 s, so 60 minutes are at most 7200
// passes.
inline constexpr std::size_t kTrendHistoryCapacity = 7200;

// The last passes' values, oldest first, in memory allocated once: the
// oldest sample gives way to the newest, so a day of passes takes no more
// memory than the first hour.
class TrendHistory {
  public:
    explicit TrendHistory(std::size_t capacity = kTrendHistoryCapacity);

    // Times are milliseconds since the epoch; a time before the newest (the
    // PC's clock set back) is taken as the newest, so times never go back.
    void append(qint64 ms, const TrendSample& sample);
    void clear();

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return times_.size(); }
    // Sample i, 0 being the oldest kept.
    qint64 time(std::size_t i) const { return times_[slot(i)]; }
    float value(std::size_t i, std::size_t channel) const {
        return values_[slot(i) * kTrendChannelCount + channel];
    }
    // The first sample at or after `ms` (size() when none).
    std::size_t firstAtOrAfter(qint64 ms) const;

  private:
    std::size_t slot(std::size_t i) const { return (first_ + i) % times_.size(); }

    std::vector<qint64> times_;
    std::vector<float> values_;
    std::size_t first_ = 0;
    std::size_t size_ = 0;
};

// Contract: the points (x = ms since the epoch, y = value) of `channel` for
// the samples from `fromMs` on, in time order, NaN values left out. With more
// samples than `maxPoints`, they are cut into maxPoints / 2 runs of equal
// length and each run gives its lowest and highest value in the order they
// came, so no peak is lost however long the window.
QList<QPointF> trendSeries(const TrendHistory& history, std::size_t channel, qint64 fromMs,
                           int maxPoints);

// Passes come every second or two; more than this between two samples is
// time off line, or passes that brought no values.
inline constexpr qint64 kTrendGapMs = 5000;

// The spans (time of the sample before, time of the sample after) where
// samples from `fromMs` on lie more than `gapMs` apart; a span that begins
// before `fromMs` is one too.
std::vector<std::pair<qint64, qint64>> trendGaps(const TrendHistory& history, qint64 fromMs,
                                                 qint64 gapMs = kTrendGapMs);

} // namespace kv

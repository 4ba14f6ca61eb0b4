/*
 * Keeps timed samples in a ring and reads them back as thinned chart points and as gaps. Appending
 * fills the slots in order, then overwrites the oldest; readers use indexes that count from the
 * oldest, which slot() turns into ring positions. trendSeries and trendGaps find their start by
 * binary search, which works because append never lets the times fall.
 */
#include "trend/trend_history.h"

#include <algorithm>
#include <cmath>

namespace kv {

// At least one slot, since the ring takes remainders by the slot count.
TrendHistory::TrendHistory(std::size_t capacity)
    : times_(std::max<std::size_t>(capacity, 1)), values_(times_.size() * kTrendChannelCount) {}

void TrendHistory::append(qint64 ms, const TrendSample& sample) {
    if (size_ > 0) ms = std::max(ms, time(size_ - 1));
    std::size_t at;
    if (size_ < times_.size()) {
        at = slot(size_++);
    } else {
        // Full: the newest takes the oldest's slot. With 3 slots and first_ at 2, it writes slot 2
        // and first_ wraps to 0.
        at = first_;
        first_ = (first_ + 1) % times_.size();
    }
    times_[at] = ms;
    std::copy(sample.begin(), sample.end(), values_.begin() + at * kTrendChannelCount);
}

void TrendHistory::clear() {
    first_ = 0;
    size_ = 0;
}

std::size_t TrendHistory::firstAtOrAfter(qint64 ms) const {
    std::size_t lo = 0, hi = size_;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (time(mid) < ms)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

QList<QPointF> trendSeries(const TrendHistory& h, std::size_t channel, qint64 fromMs,
                           int maxPoints) {
    QList<QPointF> out;
    const std::size_t first = h.firstAtOrAfter(fromMs);
    const std::size_t count = h.size() - first;
    const std::size_t runs = static_cast<std::size_t>(std::max(maxPoints, 2) / 2);
    if (count <= static_cast<std::size_t>(std::max(maxPoints, 2))) {
        out.reserve(static_cast<qsizetype>(count));
        for (std::size_t i = first; i < h.size(); ++i)
            if (const float v = h.value(i, channel); !std::isnan(v))
                out.append(QPointF(double(h.time(i)), double(v)));
        return out;
    }
    out.reserve(static_cast<qsizetype>(2 * runs));
    for (std::size_t r = 0; r < runs; ++r) {
        // Multiplying before dividing spreads the remainder: 10 samples in 3 runs give 0 to 3, 3
        // to 6 and 6 to 10, with none skipped or shared.
        const std::size_t begin = first + count * r / runs;
        const std::size_t end = first + count * (r + 1) / runs;
        // The value end stands for "none found yet"; a run of nothing but NaN gives no point.
        std::size_t lo = end, hi = end;
        for (std::size_t i = begin; i < end; ++i) {
            const float v = h.value(i, channel);
            if (std::isnan(v)) continue;
            if (lo == end || v < h.value(lo, channel)) lo = i;
            if (hi == end || v > h.value(hi, channel)) hi = i;
        }
        if (lo == end) continue;
        const std::size_t a = std::min(lo, hi), b = std::max(lo, hi);
        out.append(QPointF(double(h.time(a)), double(h.value(a, channel))));
        if (b != a) out.append(QPointF(double(h.time(b)), double(h.value(b, channel))));
    }
    return out;
}

std::vector<std::pair<qint64, qint64>> trendGaps(const TrendHistory& h, qint64 fromMs,
                                                 qint64 gapMs) {
    std::vector<std::pair<qint64, qint64>> out;
    // Starts at 1 or later, as each sample is compared with the one before it.
    for (std::size_t i = std::max<std::size_t>(h.firstAtOrAfter(fromMs), 1); i < h.size(); ++i)
        if (h.time(i) - h.time(i - 1) > gapMs) out.emplace_back(h.time(i - 1), h.time(i));
    return out;
}

} // namespace kv

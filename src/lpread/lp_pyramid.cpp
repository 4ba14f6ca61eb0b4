/*
 * Prepares coarser selections of one channel's rows and draws from the one that suits the zoom.
 * lpBuildPyramid reduces all rows to the extremes of each time bucket, then makes each further
 * level from the one below with buckets twice as wide. lpPyramidSlice takes the level
 * lpPyramidLevelFor finds, cuts out the rows around the range and hands them to lpDecimate. A
 * pyramid holds row numbers, so it must be used with the times, values and stride it was built
 * from.
 */
#include "lpread/lp_pyramid.h"

#include "lpread/lp_decimate.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// Reduces `rows` (ascending) to the rows of each bucket's smallest and
// largest value.
std::vector<std::uint32_t> reduce(const std::vector<std::int64_t>& times, const double* values,
                                  std::size_t stride, const std::vector<std::uint32_t>* rows,
                                  std::size_t count, std::int64_t bucketSecs) {
    std::vector<std::uint32_t> out;
    out.reserve(count / 2 + 2);
    // Every level counts from the first row's time, so two buckets of one level make exactly one
    // of the next, and reducing a level finds the same extremes as reducing all rows.
    const std::int64_t origin = times.front();
    const auto rowAt = [&](std::size_t i) { return rows ? (*rows)[i] : std::uint32_t(i); };
    const auto value = [&](std::uint32_t r) { return values[std::size_t(r) * stride]; };
    std::int64_t bucket = -1;
    std::uint32_t mn = 0, mx = 0;
    bool any = false;
    const auto flush = [&] {
        if (!any) return;
        out.push_back(std::min(mn, mx));
        if (mn != mx) out.push_back(std::max(mn, mx));
        any = false;
    };
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t r = rowAt(i);
        const double v = value(r);
        if (!std::isfinite(v)) continue;
        const std::int64_t b = (times[r] - origin) / bucketSecs;
        if (b != bucket) {
            flush();
            bucket = b;
        }
        if (!any) {
            mn = mx = r;
            any = true;
        } else {
            if (v < value(mn)) mn = r;
            if (v > value(mx)) mx = r;
        }
    }
    flush();
    return out;
}

} // namespace

LpPyramid lpBuildPyramid(const std::vector<std::int64_t>& times, const double* values,
                         std::size_t stride, std::int64_t step) {
    LpPyramid p;
    // Without levels, lpPyramidSlice draws from the rows themselves. The upper limit is there
    // because row numbers are kept in 32 bits.
    if (times.size() < 8 || step <= 0 || times.size() > UINT32_MAX) return p;
    std::int64_t bucketSecs = step * 4;
    std::vector<std::uint32_t> rows =
        reduce(times, values, stride, nullptr, times.size(), bucketSecs);
    // Up to a level of a few points; the time span bounds the count.
    while (true) {
        // Read before the move below, after which `rows` no longer holds the level.
        const std::size_t size = rows.size();
        p.levels.push_back({bucketSecs, std::move(rows)});
        if (size <= 4 || bucketSecs > (times.back() - times.front())) break;
        bucketSecs *= 2;
        // This reference must not be used after the next push_back, which may move the levels in
        // memory.
        const std::vector<std::uint32_t>& below = p.levels.back().rows;
        rows = reduce(times, values, stride, &below, below.size(), bucketSecs);
    }
    return p;
}

const LpPyramidLevel* lpPyramidLevelFor(const LpPyramid& pyramid, double spanSecs, int columns) {
    if (columns < 1 || !(spanSecs > 0)) return nullptr;
    const double column = spanSecs / columns;
    const LpPyramidLevel* fit = nullptr;
    for (const LpPyramidLevel& level : pyramid.levels) {
        // Levels run from fine to coarse, so the first one too wide ends the search. 86400 seconds
        // on 8 columns make 10800 per column: buckets of 3600 fit (twice that is 7200), those of
        // 7200 do not (14400).
        if (double(level.bucketSecs) * 2 > column) break;
        fit = &level;
    }
    return fit;
}

QList<QPointF> lpPyramidSlice(const LpPyramid& pyramid, const std::vector<std::int64_t>& times,
                              const double* values, std::size_t stride, double fromSecs,
                              double toSecs, int columns, double xOffsetMs) {
    const LpPyramidLevel* level = lpPyramidLevelFor(pyramid, toSecs - fromSecs, columns);
    // A level is empty when the channel has no finite value at all.
    if (!level || level->rows.empty())
        return lpDecimate(times, values, stride, fromSecs, toSecs, columns, xOffsetMs);
    // The level's rows inside the range and one each side, then reduced per
    // column as if they were every row.
    const auto& rows = level->rows;
    auto lo = std::lower_bound(rows.begin(), rows.end(), fromSecs,
                               [&](std::uint32_t r, double v) { return double(times[r]) < v; });
    auto hi = std::upper_bound(rows.begin(), rows.end(), toSecs,
                               [&](double v, std::uint32_t r) { return v < double(times[r]); });
    if (lo != rows.begin()) --lo;
    if (hi != rows.end()) ++hi;
    // The chosen rows lie scattered in the full arrays; lpDecimate steps evenly through its input,
    // so they are copied side by side and the stride becomes 1.
    std::vector<std::int64_t> sliceTimes;
    std::vector<double> sliceValues;
    sliceTimes.reserve(std::size_t(hi - lo));
    sliceValues.reserve(std::size_t(hi - lo));
    for (auto it = lo; it != hi; ++it) {
        sliceTimes.push_back(times[*it]);
        sliceValues.push_back(values[std::size_t(*it) * stride]);
    }
    return lpDecimate(sliceTimes, sliceValues.data(), 1, fromSecs, toSecs, columns, xOffsetMs);
}

} // namespace kv

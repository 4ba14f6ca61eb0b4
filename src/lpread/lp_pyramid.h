#pragma once

#include <QList>
#include <QPointF>
#include <cstdint>
#include <vector>

namespace kv {

// One channel's lines reduced ahead of time, so that a zoom or a pan draws
// from a level with about as many points as the plot has pixel columns
// instead of going through every row. Level k (k >= 1) cuts the time axis
// into buckets of `step * 2^(k+1)` seconds from the first row and keeps, per
// bucket, the rows of its smallest and its largest finite value, in time
// order: each level holds at most half the points of the one below. A bucket
// with no value (an interval missing, or no finite number) keeps nothing, so
// a gap stays a gap. The levels hold row numbers only; the times and values stay with the
// caller.
struct LpPyramidLevel {
    std::int64_t bucketSecs = 0;
    std::vector<std::uint32_t> rows; // ascending
};

struct LpPyramid {
    std::vector<LpPyramidLevel> levels; // levels[0] is the first reduced level
};

// `values` holds row i's value at values[i * stride]; `times` ascend.
LpPyramid lpBuildPyramid(const std::vector<std::int64_t>& times, const double* values,
                         std::size_t stride, std::int64_t step);

// The coarsest level whose buckets are at most half a pixel column wide for
// `spanSecs` on `columns` columns; nullptr when only the rows themselves are
// fine enough.
const LpPyramidLevel* lpPyramidLevelFor(const LpPyramid& pyramid, double spanSecs, int columns);

// The points to draw between `fromSecs` and `toSecs` on `columns` pixel
// columns, taken from the level that fits: as lpDecimate gives them from every
// row (at most two a column, one point beyond each end).
QList<QPointF> lpPyramidSlice(const LpPyramid& pyramid, const std::vector<std::int64_t>& times,
                              const double* values, std::size_t stride, double fromSecs,
                              double toSecs, int columns, double xOffsetMs = 0);

} // namespace kv

#pragma once

#include <QList>
#include <QPointF>
#include <cstdint>
#include <vector>

namespace kv {

// The points of one channel worth drawing between the times `from` and `to`
// (seconds) on a plot `buckets` pixels wide: per pixel column the smallest
// and the largest value, in time order, so that the line covers the same
// pixels as with every point. One point on each side of the range is kept so
// that the line runs to the edges. Values that are no number are left out.
// x of a point is `times[i] * 1000 + xOffsetMs` (milliseconds), y the value.
// `values` holds the channel's value of row i at values[i * stride].
QList<QPointF> lpDecimate(const std::vector<std::int64_t>& times, const double* values,
                          std::size_t stride, double fromSecs, double toSecs, int buckets,
                          double xOffsetMs = 0);

} // namespace kv

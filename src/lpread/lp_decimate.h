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

// The pixel columns worth a mark for the sorted times `xs` (any unit) on a
// plot whose x `from` … `to` spans `width` pixels from `left`: one per column
// that holds at least one time, in order, so that a million marks cost what
// the plot's width costs. Times outside the range are left out.
std::vector<double> lpMarkColumns(const std::vector<double>& xs, double from, double to,
                                  double left, double width);

} // namespace kv

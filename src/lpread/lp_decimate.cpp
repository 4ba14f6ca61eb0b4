/*
 * Thins time series to what a plot's width can show. lpDecimate finds the rows around the range by
 * binary search, passes them through when there are at most two per pixel column, and otherwise
 * walks them once, column by column. lpMarkColumns jumps from one occupied column to the next.
 * Both rely on ascending times, without which the searches give wrong bounds.
 */
#include "lpread/lp_decimate.h"

#include <algorithm>
#include <cmath>

namespace kv {

QList<QPointF> lpDecimate(const std::vector<std::int64_t>& times, const double* values,
                          std::size_t stride, double fromSecs, double toSecs, int buckets,
                          double xOffsetMs) {
    QList<QPointF> out;
    if (times.empty() || buckets < 1 || !(toSecs >= fromSecs)) return out;
    const auto at = [&](std::size_t i) { return values[i * stride]; };
    const auto point = [&](std::size_t i) {
        return QPointF(double(times[i]) * 1000.0 + xOffsetMs, at(i));
    };
    // The rows inside the range, and one each side.
    std::size_t lo =
        std::size_t(std::lower_bound(times.begin(), times.end(), fromSecs,
                                     [](std::int64_t t, double v) { return double(t) < v; }) -
                    times.begin());
    std::size_t hi =
        std::size_t(std::upper_bound(times.begin(), times.end(), toSecs,
                                     [](double v, std::int64_t t) { return v < double(t); }) -
                    times.begin());
    if (lo > 0) --lo;
    if (hi < times.size()) ++hi;
    const std::size_t n = hi - lo;
    if (n <= std::size_t(buckets) * 2) {
        out.reserve(qsizetype(n));
        for (std::size_t i = lo; i < hi; ++i)
            if (!std::isnan(at(i))) out << point(i);
        return out;
    }
    out.reserve(qsizetype(buckets) * 2 + 4);
    // The lower limit keeps the division below defined when both ends of the range are the same.
    const double span = std::max(toSecs - fromSecs, 1e-9);
    std::size_t i = lo;
    while (i < hi) {
        // For the range 0 to 100 on 10 buckets, a row at 25 gives 2.5, so bucket 2 with its edge
        // at 30. The row before the range falls into bucket -1, and rows at or past its end into
        // bucket 10.
        const double pos = (double(times[i]) - fromSecs) / span * buckets;
        const auto bucket =
            std::clamp<long long>(static_cast<long long>(std::floor(pos)), -1, buckets);
        // The rows of this pixel column: those before its right edge.
        const double edge = bucket < 0          ? fromSecs
                            : bucket >= buckets ? INFINITY
                                                : fromSecs + span * double(bucket + 1) / buckets;
        std::size_t first = SIZE_MAX, last = 0, mn = 0, mx = 0;
        std::size_t j = i;
        for (; j < hi; ++j) {
            // The row at i is taken without this test, so that each round moves on even when
            // rounding puts the edge at or before its time.
            if (j > i && double(times[j]) >= edge) break;
            if (std::isnan(at(j))) continue;
            if (first == SIZE_MAX) first = mn = mx = j;
            if (at(j) < at(mn)) mn = j;
            if (at(j) > at(mx)) mx = j;
            last = j;
        }
        i = j;
        if (first == SIZE_MAX) continue;
        // The smallest and the largest in time order; the range's first and
        // last rows too, so that the line reaches its ends.
        std::size_t picks[4] = {first == lo ? first : SIZE_MAX, std::min(mn, mx), std::max(mn, mx),
                                last + 1 == hi ? last : SIZE_MAX};
        // The picks ascend, so equal ones stand side by side and comparing with the previous one
        // is enough to draw no row twice.
        std::size_t previous = SIZE_MAX;
        for (std::size_t k : picks) {
            if (k == previous || k == SIZE_MAX) continue;
            out << point(k);
            previous = k;
        }
    }
    return out;
}

std::vector<double> lpMarkColumns(const std::vector<double>& xs, double from, double to,
                                  double left, double width) {
    std::vector<double> out;
    if (xs.empty() || !(to > from) || !(width > 0)) return out;
    const double perPixel = (to - from) / width;
    auto it = std::lower_bound(xs.begin(), xs.end(), from);
    while (it != xs.end() && *it <= to) {
        // With 0 to 100 on 10 pixels, a time of 100 would give column 10; the cap puts it into
        // column 9, marked at its centre, left + 9.5.
        const double column = std::min(std::floor((*it - from) / perPixel), std::ceil(width) - 1);
        const double x = left + column + 0.5;
        // Several times equal to `to`, or rounding at a column's edge, can lead to the same column
        // again; it is marked once.
        if (out.empty() || out.back() < x) out.push_back(x);
        // The first time of the next column: one search per column, not a
        // step per mark.
        it = std::lower_bound(it + 1, xs.end(), from + (column + 1) * perPixel);
    }
    return out;
}

} // namespace kv

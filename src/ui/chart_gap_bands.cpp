/*
 * Maps each span linearly to pixels, cuts it to the plot and collects the rectangles in one path.
 */
#include "ui/chart_gap_bands.h"

#include <algorithm>

namespace kv {

QPainterPath chartGapBands(const QRectF& plot, double from, double to,
                           const std::vector<std::pair<double, double>>& spans) {
    QPainterPath path;
    // The negated test also turns away NaN limits.
    if (!(to > from) || plot.width() <= 0) return path;
    const double scale = plot.width() / (to - from);
    for (const auto& [a, b] : spans) {
        const double left = std::max(plot.left(), plot.left() + (a - from) * scale);
        const double right = std::min(plot.right(), plot.left() + (b - from) * scale);
        // Inside the points either side, which stay on show.
        if (right - left < 3) continue;
        // One pixel stays free on each side: a span from pixel 10 to 20 gives a band from 11 to
        // 19.
        path.addRect(QRectF(left + 1, plot.top(), right - left - 2, plot.height()));
    }
    return path;
}

} // namespace kv

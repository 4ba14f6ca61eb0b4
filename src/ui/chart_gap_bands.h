#pragma once

#include <QPainterPath>
#include <QRectF>
#include <utility>
#include <vector>

namespace kv {

// Where a line chart has no data (off line, intervals missing): one band per
// span across the plot's height, from x `first` to `second` of each span,
// mapped from `from` … `to` onto `plot` and cut to it. Drawn above the lines
// in the plot's own colour, a band hides the straight line a line series
// draws between the points either side, so the chart shows a gap. Bands
// narrower than a pixel are left out: the line is as good as unbroken there.
QPainterPath chartGapBands(const QRectF& plot, double from, double to,
                           const std::vector<std::pair<double, double>>& spans);

} // namespace kv

/*
 * Paints the chart's lines as one item inside the chart. setLine stores each channel's points in
 * axis values, and paint maps them through the current axis ranges to the plot area, so a changed
 * range needs a repaint but no new points. On a plain raster screen the lines are set pixel by
 * pixel in an image that is then drawn once; elsewhere they are drawn as polylines. The value axes
 * are held as plain pointers, so clear has to be called before one is deleted.
 */
#include "ui/charts/lp_series_layer.h"

#include <QChart>
#include <QDateTimeAxis>
#include <QPaintEngine>
#include <QPainter>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {
// Above the grid and the axes, below the gap and repeat marks.
constexpr qreal kLinesZ = 4.5;
// Sets the pixels of the line from `a` to `b` (pixel coordinates of `image`)
// to `color`, the part outside the image left out.
void drawLine(QImage& image, QPointF a, QPointF b, quint32 color) {
    // A point that is not finite breaks the line here, and converting it to int below would be
    // undefined.
    if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) ||
        !std::isfinite(b.y()))
        return;
    const double w = image.width(), h = image.height();
    // Liang-Barsky: the part of the segment inside [0, w) x [0, h).
    double t0 = 0, t1 = 1;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    // Narrows t0..t1, the part of the segment kept, against one edge; p is the movement towards
    // that edge and q the distance to it. A line from x = -10 with dx = 40 gives r = 0.25 at the
    // left edge, so it starts at x = 0. With p = 0 the line runs along the edge and is wholly in
    // or out.
    const auto clip = [&](double p, double q) {
        if (p == 0) return q >= 0;
        const double r = q / p;
        if (p < 0) {
            if (r > t1) return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0) return false;
            t1 = std::min(t1, r);
        }
        return true;
    };
    // Just under the size, so that int() gives at most the last pixel: for a width of 100, 99.999
    // becomes 99, where 100 would write past the row.
    const double right = w - 0.001, bottom = h - 0.001;
    if (!clip(-dx, a.x()) || !clip(dx, right - a.x()) || !clip(-dy, a.y()) ||
        !clip(dy, bottom - a.y()))
        return;
    int x0 = int(a.x() + t0 * dx), y0 = int(a.y() + t0 * dy);
    const int x1 = int(a.x() + t1 * dx), y1 = int(a.y() + t1 * dy);
    auto* bits = reinterpret_cast<quint32*>(image.bits());
    const qsizetype stride = image.bytesPerLine() / 4;
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    const int ex = std::abs(x1 - x0), ey = -std::abs(y1 - y0);
    // Bresenham's steps in whole numbers, with ey kept negative. From (0,0) to (3,1) err starts at
    // 2 and the pixels set are (0,0), (1,0), (2,1) and (3,1).
    int err = ex + ey;
    while (true) {
        bits[y0 * stride + x0] = color;
        if (x0 == x1 && y0 == y1) break;
        const int e2 = 2 * err;
        if (e2 >= ey) {
            err += ey;
            x0 += sx;
        }
        if (e2 <= ex) {
            err += ex;
            y0 += sy;
        }
    }
}

} // namespace

LpSeriesLayer::LpSeriesLayer(QChart* chart, QDateTimeAxis* timeAxis)
    : QGraphicsItem(chart), chart_(chart), timeAxis_(timeAxis) {
    setZValue(kLinesZ);
    setFlag(QGraphicsItem::ItemHasNoContents, false);
    area_ = chart_->plotArea();
}

void LpSeriesLayer::setLine(std::size_t channel, QList<QPointF> points, QColor color,
                            QValueAxis* axis) {
    // Channels skipped over get entries without points, which paint passes by.
    if (lines_.size() <= channel) lines_.resize(channel + 1);
    lines_[channel] = {std::move(points), color, axis};
    changed();
}

void LpSeriesLayer::clear() {
    lines_.clear();
    changed();
}

const QList<QPointF>& LpSeriesLayer::points(std::size_t channel) const {
    static const QList<QPointF> none;
    return channel < lines_.size() ? lines_[channel].points : none;
}

void LpSeriesLayer::changed() {
    const QRectF area = chart_->plotArea();
    if (area != area_) {
        // Qt must be told before the bounding rectangle changes, and that is computed from area_.
        prepareGeometryChange();
        area_ = area;
    }
    update();
}

QRectF LpSeriesLayer::boundingRect() const {
    // A pixel of room, as paint rounds the image's corner outwards from the plot area.
    return area_.adjusted(-1, -1, 1, 1);
}

void LpSeriesLayer::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const QRectF area = chart_->plotArea();
    const double from = double(timeAxis_->min().toMSecsSinceEpoch());
    const double to = double(timeAxis_->max().toMSecsSinceEpoch());
    if (area.isEmpty() || !(to > from)) return;
    // Pixels of their own only where the painter's pixels are the device's.
    const QPaintEngine* engine = painter->paintEngine();
    // A scaled or turned painter, a high-density screen or an SVG export fails this test and gets
    // polylines.
    const bool onScreen = engine && engine->type() == QPaintEngine::Raster &&
                          painter->deviceTransform().type() <= QTransform::TxTranslate &&
                          painter->device()->devicePixelRatio() == 1;
    const QRect pixels(QPoint(int(std::floor(area.left())), int(std::floor(area.top()))),
                       QSize(int(std::ceil(area.width())), int(std::ceil(area.height()))));
    // Pixel coordinates in the image when on screen, the chart's otherwise.
    const QPointF origin = onScreen ? QPointF(pixels.topLeft()) : QPointF();
    if (onScreen) {
        if (image_.size() != pixels.size())
            image_ = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        // A new image starts with undefined pixels, and a reused one still holds the last paint's
        // lines.
        image_.fill(Qt::transparent);
    }
    painter->save();
    painter->setClipRect(area);
    painter->setRenderHint(QPainter::Antialiasing, false);
    const double sx = area.width() / (to - from);
    for (const Line& line : lines_) {
        if (line.points.isEmpty() || !line.axis) continue;
        const double lo = line.axis->min(), hi = line.axis->max();
        if (!(hi > lo)) continue;
        const double sy = area.height() / (hi - lo);
        const double left = area.left() - origin.x(), bottom = area.bottom() - origin.y();
        mapped_.resize(line.points.size());
        QPointF* out = mapped_.data();
        // For 900 pixels over a day of 86400000 ms, a point at 43200000 lands 450 pixels from the
        // left. Values are subtracted from the bottom because y grows downwards.
        for (const QPointF& p : line.points)
            *out++ = QPointF(left + (p.x() - from) * sx, bottom - (p.y() - lo) * sy);
        if (onScreen) {
            // Written straight into a premultiplied image, which is right for opaque colours such
            // as those from channelColor.
            const quint32 color = line.color.rgba();
            // A single point has no segment, so it is drawn onto itself as one pixel.
            if (mapped_.size() == 1) drawLine(image_, mapped_[0], mapped_[0], color);
            for (qsizetype i = 1; i < mapped_.size(); ++i)
                drawLine(image_, mapped_[i - 1], mapped_[i], color);
        } else {
            painter->setPen(QPen(line.color, 1));
            painter->drawPolyline(mapped_);
        }
    }
    if (onScreen) painter->drawImage(pixels.topLeft(), image_);
    painter->restore();
}

} // namespace kv

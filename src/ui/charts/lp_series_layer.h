#pragma once

#include <QColor>
#include <QGraphicsItem>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <vector>

class QChart;
class QDateTimeAxis;
class QValueAxis;

namespace kv {

// The chart's lines, drawn in one pass over the plot area: one polyline per
// channel of the points it is given (time in ms on the time axis, value on
// its value axis). Qt Charts' own line series outline and lay out each line
// again on every change of the range, which costs more than the drawing. On
// screen the lines are set pixel by pixel into one image of the plot area
// (the painter's line stroking spends most of a frame on the steep
// one-pixel runs a dense line is made of); a picture for a file (SVG) gets
// them as polylines.
class LpSeriesLayer final : public QGraphicsItem {
  public:
    LpSeriesLayer(QChart* chart, QDateTimeAxis* timeAxis);

    // Channel `channel`'s line; an empty list or no axis draws nothing.
    void setLine(std::size_t channel, QList<QPointF> points, QColor color, QValueAxis* axis);
    void clear();
    const QList<QPointF>& points(std::size_t channel) const;
    // To be called when the plot area moved or an axis' range changed.
    void changed();

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  private:
    struct Line {
        QList<QPointF> points;
        QColor color;
        QValueAxis* axis = nullptr;
    };
    QChart* chart_;
    QDateTimeAxis* timeAxis_;
    std::vector<Line> lines_;
    QRectF area_;
    QPolygonF mapped_; // reused from frame to frame
    QImage image_;     // the lines on screen, the plot area's size
};

} // namespace kv

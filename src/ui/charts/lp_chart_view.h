#pragma once

#include <QChartView>

class QDateTimeAxis;

namespace kv {

// The chart's view: the wheel zooms the time axis around the pointer, a
// rubber band with the left button zooms to the times it spans, the right or
// middle button drags the chart along the time axis; the keys +, -, the
// arrows and Home do the same. `hovered` gives the time under the pointer.
class LpChartView final : public QChartView {
    Q_OBJECT
  public:
    explicit LpChartView(QChart* chart, QWidget* parent = nullptr);

    // Zooms the time axis by `factor` (> 1 in) around the plot's x `atX`.
    void zoomAround(double factor, double atX);
    void pan(double dx);

  signals:
    void hovered(double xMs);
    void resetRequested();

  protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QDateTimeAxis* timeAxis() const;
    void setTimeRange(double fromMs, double toMs);

    bool panning_ = false;
    QPointF lastPan_;
};

} // namespace kv

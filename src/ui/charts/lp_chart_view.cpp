/*
 * Turns wheel, mouse and key input into moves of the chart's time axis. The wheel and the plus and
 * minus keys go through zoomAround, dragging and the arrow keys through pan, and both end in
 * setTimeRange. Hovering and Home only emit signals, leaving the reaction to whoever is connected.
 * Other input goes on to QChartView, whose rubber band serves the left button.
 */
#include "ui/charts/lp_chart_view.h"

#include <QAbstractSeries>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace kv {

LpChartView::LpChartView(QChart* chart, QWidget* parent) : QChartView(chart, parent) {
    setRubberBand(QChartView::HorizontalRubberBand);
    // Without tracking, moves come only while a button is down, and hovered would not follow the
    // pointer.
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setRenderHint(QPainter::Antialiasing, false);
}

QDateTimeAxis* LpChartView::timeAxis() const {
    const auto axes = chart()->axes(Qt::Horizontal);
    return axes.isEmpty() ? nullptr : qobject_cast<QDateTimeAxis*>(axes.first());
}

// Only the time axis moves: zooming every axis of the chart would lay out
// each line once per axis.
void LpChartView::setTimeRange(double fromMs, double toMs) {
    QDateTimeAxis* axis = timeAxis();
    // Ranges under one second are refused, which stops zooming in there; the negated form also
    // refuses NaN.
    if (!axis || !(toMs - fromMs >= 1000)) return;
    axis->setRange(QDateTime::fromMSecsSinceEpoch(qint64(fromMs)),
                   QDateTime::fromMSecsSinceEpoch(qint64(toMs)));
}

void LpChartView::zoomAround(double factor, double atX) {
    const QRectF area = chart()->plotArea();
    QDateTimeAxis* axis = timeAxis();
    if (!axis || area.width() <= 0 || factor <= 0) return;
    // The time under the pointer stays where it is.
    const double from = double(axis->min().toMSecsSinceEpoch());
    const double to = double(axis->max().toMSecsSinceEpoch());
    const double at = from + (to - from) * (atX - area.left()) / area.width();
    // Both distances from the pointer's time are divided by factor. With 0 to 1000 s on show, the
    // pointer a quarter in and factor 2, at is 250 s and the new range is 125 to 625 s, where 250
    // s is again a quarter in.
    setTimeRange(at - (at - from) / factor, at + (to - at) / factor);
}

void LpChartView::pan(double dx) {
    const QRectF area = chart()->plotArea();
    QDateTimeAxis* axis = timeAxis();
    if (!axis || area.width() <= 0) return;
    const double from = double(axis->min().toMSecsSinceEpoch());
    const double to = double(axis->max().toMSecsSinceEpoch());
    const double shift = (to - from) * dx / area.width();
    setTimeRange(from + shift, to + shift);
}

void LpChartView::wheelEvent(QWheelEvent* event) {
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) return;
    // A usual wheel notch reports 120, so one notch zooms by 1.25 and one back by 1/1.25; finer
    // devices give fractions of a step.
    zoomAround(std::pow(1.25, steps), event->position().x());
    event->accept();
}

void LpChartView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        panning_ = true;
        lastPan_ = event->position();
        setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    QChartView::mousePressEvent(event);
}

void LpChartView::mouseMoveEvent(QMouseEvent* event) {
    if (panning_) {
        // Dragging right gives a negative dx, so the range moves to earlier times and the lines
        // follow the pointer. lastPan_ is renewed on each move, as pan takes the distance since
        // the last one.
        pan(lastPan_.x() - event->position().x());
        lastPan_ = event->position();
        event->accept();
        return;
    }
    const auto series = chart()->series();
    // mapToValue needs a series to know which axes to use, so an empty chart emits nothing.
    if (!series.isEmpty() && chart()->plotArea().contains(event->position()))
        emit hovered(chart()->mapToValue(event->position(), series.first()).x());
    QChartView::mouseMoveEvent(event);
}

void LpChartView::mouseReleaseEvent(QMouseEvent* event) {
    if (panning_ && (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton)) {
        panning_ = false;
        unsetCursor();
        event->accept();
        return;
    }
    QChartView::mouseReleaseEvent(event);
}

void LpChartView::keyPressEvent(QKeyEvent* event) {
    const QRectF area = chart()->plotArea();
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomAround(1.5, area.center().x());
        break;
    case Qt::Key_Minus:
        zoomAround(1 / 1.5, area.center().x());
        break;
    case Qt::Key_Left:
        // A tenth of the plot's width moves the range by a tenth of its length, whatever the zoom.
        pan(-area.width() / 10);
        break;
    case Qt::Key_Right:
        pan(area.width() / 10);
        break;
    case Qt::Key_Home:
        emit resetRequested();
        break;
    default:
        QChartView::keyPressEvent(event);
        return;
    }
    event->accept();
}

} // namespace kv

#include "ui/diagnostics/traffic_scroll_bar.h"

#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>

namespace kv {

TrafficScrollBar::TrafficScrollBar(QWidget* parent)
    : QScrollBar(Qt::Vertical, parent), late_(new QTimer(this)) {
    late_->setSingleShot(true);
    connect(late_, &QTimer::timeout, this, [this] { showChange(true); });
}

void TrafficScrollBar::hold(bool on) {
    held_ = on;
    if (!on) showChange(false);
}

void TrafficScrollBar::sliderChange(SliderChange change) {
    if (change == SliderOrientationChange) return QScrollBar::sliderChange(change);
    if (!held_) showChange(true);
}

void TrafficScrollBar::paintEvent(QPaintEvent* event) {
    painted_ = look();
    paintedFrom_ = setting();
    lookedAt_.start();
    QScrollBar::paintEvent(event);
}

TrafficScrollBar::Look TrafficScrollBar::look() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
        value() == minimum(), value() == maximum()};
}

TrafficScrollBar::Setting TrafficScrollBar::setting() const {
    return {minimum(), maximum(), pageStep(), sliderPosition(), size()};
}

void TrafficScrollBar::showChange(bool atOnce) {
    // While rows stream in, the handle's place is worked out (through the
    // style) once the last look is kRepaintMs old, not at every change.
    if (!atOnce && !isSliderDown() && lookedAt_.isValid() && !lookedAt_.hasExpired(kRepaintMs)) {
        if (!late_->isActive()) late_->start(kRepaintMs - int(lookedAt_.elapsed()));
        return;
    }
    late_->stop();
    lookedAt_.start();
    const Setting now = setting();
    if (now == paintedFrom_) return;
    if (look() == painted_) {
        paintedFrom_ = now; // looks the same as what is painted
        return;
    }
    update(); // the style paints the handle's edges beyond its rectangle
}

} // namespace kv

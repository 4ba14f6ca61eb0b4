#include "ui/diagnostics/traffic_scroll_bar.h"

#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>

namespace kv {

TrafficScrollBar::TrafficScrollBar(QWidget* parent)
    : QScrollBar(Qt::Vertical, parent), late_(new QTimer(this)) {
    late_->setSingleShot(true);
    late_->setInterval(kRepaintMs);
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
    paintedAt_.start();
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
    if (setting() == paintedFrom_) {
        late_->stop();
        return;
    }
    const Look now = look();
    if (now == painted_) {
        late_->stop();
        return;
    }
    if (!atOnce && !isSliderDown() && paintedAt_.isValid() && !paintedAt_.hasExpired(kRepaintMs)) {
        late_->start(); // restarted by every change: it fires once they pause
        return;
    }
    late_->stop();
    update(); // the style paints the handle's edges beyond its rectangle
}

} // namespace kv

#include "ui/elided_label.h"

#include <QPainter>
#include <QTextLayout>

namespace kv {

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), mode_(mode) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text) {
    if (text == this->text()) return;
    setText(text);
    setToolTip(text);
}

QSize ElidedLabel::minimumSizeHint() const {
    return {fontMetrics().averageCharWidth() * 6, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = contentsRect();
    // A left-to-right text on the left that fits is shaped once, by the line
    // that draws it (the counters are new twice a second); the elision and
    // the drawing below shape it once each. Both give the same pixels.
    if (alignment() == (Qt::AlignLeft | Qt::AlignVCenter) && !text().isRightToLeft()) {
        QTextLayout layout(text(), p.font(), p.device());
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid()) {
            line.setLineWidth(r.width());
            line.setPosition(QPointF(0, 0));
        }
        layout.endLayout();
        if (line.isValid() && line.naturalTextWidth() <= r.width()) {
            line.draw(&p, QPointF(r.x(), r.y() + (r.height() - line.height()) / 2));
            return;
        }
    }
    p.drawText(r, int(alignment()) | Qt::TextSingleLine,
               fontMetrics().elidedText(text(), mode_, r.width()));
}

} // namespace kv

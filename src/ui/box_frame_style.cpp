/*
 * Draws a line edit's panel once into a pixmap and copies that pixmap for later draws with the
 * same key. Other elements, and paints a stored picture would not fit, go straight to the base
 * style. drawPrimitive is const, so the cache it fills is mutable.
 */
#include "ui/box_frame_style.h"

#include <QPainter>
#include <QStyleOptionFrame>

namespace kv {

size_t qHash(const BoxFrameStyle::Key& k, size_t seed) {
    return qHashMulti(seed, k.width, k.height, k.lineWidth, k.ratio, k.palette, k.state, k.features,
                      k.direction);
}

void BoxFrameStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                  QPainter* painter, const QWidget* widget) const {
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    // Only a plain painter at whole device pixels: a transformed one, or a
    // fractional scale, would draw the picture resampled.
    const qreal ratio = painter->device()->devicePixelRatio();
    if (element != PE_PanelLineEdit || !frame || option->rect.isEmpty() ||
        painter->transform().type() > QTransform::TxTranslate || ratio != qRound(ratio)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const QSize size = option->rect.size();
    // An option field that changes the look has to be in the key, or a box would get another's
    // picture. The position is left out, as pictures are drawn at (0, 0).
    const Key key{size.width(),
                  size.height(),
                  frame->lineWidth,
                  qRound(ratio),
                  quint64(option->palette.cacheKey()),
                  uint(option->state),
                  uint(frame->features),
                  int(option->direction)};
    auto found = pictures_.constFind(key);
    if (found == pictures_.constEnd()) {
        // Sized in device pixels: a 100 by 20 box at ratio 2 gets a 200 by 40 picture, which the
        // ratio set next makes 100 by 20 again when drawn.
        QPixmap picture(size * key.ratio);
        picture.setDevicePixelRatio(key.ratio);
        picture.fill(Qt::transparent);
        QStyleOptionFrame at(*frame);
        at.rect = QRect(QPoint(0, 0), size);
        QPainter p(&picture);
        p.setRenderHints(painter->renderHints());
        QProxyStyle::drawPrimitive(element, &at, &p, widget);
        p.end();
        // Cleared before the insert, as clearing afterwards would leave found dangling.
        if (pictures_.size() >= kMostPictures) pictures_.clear();
        found = pictures_.insert(key, picture);
    }
    painter->drawPixmap(option->rect.topLeft(), *found);
}

} // namespace kv

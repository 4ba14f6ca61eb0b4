/*
 * Lets the style draw the push button with no text, then paints the caption over it, centred and
 * word-wrapped.
 */
#include "ui/wrapping_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace kv {

void WrappingButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    // The caption is copied first; left in the option, it would also be drawn unwrapped beneath.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    // The 2-pixel inset leaves 56 of 60 pixels for text.
    painter.drawItemText(area.adjusted(2, 2, -2, -2), Qt::AlignCenter | Qt::TextWordWrap, palette(),
                         isEnabled(), caption, QPalette::ButtonText);
}

} // namespace kv

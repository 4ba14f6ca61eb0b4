#include "ui/diagnostics/traffic_cell_delegate.h"

#include <QApplication>
#include <QPainter>

namespace kv {

namespace {
constexpr int kPad = 3;
}

TrafficCellDelegate::TrafficCellDelegate(QObject* parent) : QAbstractItemDelegate(parent) {
    cells_.setMaxCost(8000); // a few screens of rows
}

void TrafficCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const bool selected = option.state & QStyle::State_Selected;
    const QVariant background = index.data(Qt::BackgroundRole);
    if (selected)
        painter->fillRect(option.rect, option.palette.highlight());
    else if (background.isValid())
        painter->fillRect(option.rect, background.value<QBrush>());

    const int width = option.rect.width() - 2 * kPad;
    const quint64 key = index.data(Qt::UserRole).toULongLong() * 8 + quint64(index.column());
    Cell* cell = cells_.object(key);
    if (!cell || cell->width != width) {
        cell = new Cell;
        cell->width = width;
        const QString text = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                           Qt::ElideRight, width);
        cell->text.setText(text);
        cell->text.setTextFormat(Qt::PlainText);
        cell->text.setPerformanceHint(QStaticText::AggressiveCaching);
        cell->text.prepare(painter->transform(), option.font);
        cells_.insert(key, cell);
    }
    const QVariant foreground = index.data(Qt::ForegroundRole);
    painter->setPen(selected               ? option.palette.color(QPalette::HighlightedText)
                    : foreground.isValid() ? foreground.value<QBrush>().color()
                                           : option.palette.color(QPalette::Text));
    painter->setFont(option.font);
    const int y = option.rect.top() + (option.rect.height() - option.fontMetrics.height()) / 2;
    const bool right = index.data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight;
    const int x = right ? option.rect.right() - kPad - int(cell->text.size().width())
                        : option.rect.left() + kPad;
    painter->drawStaticText(QPoint(x, y), cell->text);
}

QSize TrafficCellDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    return {option.fontMetrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 2 * kPad,
            option.fontMetrics.height() + 4};
}

} // namespace kv

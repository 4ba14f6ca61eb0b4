/*
 * Paints table cells in two ways. The quick way joins a row's cells into one strip of character
 * tiles and draws it in one go; it gives up before anything is drawn if a single cell does not fit
 * the scheme. The slow way, in paint(), fills the background and draws a laid-out text kept in a
 * cache. Both take colours and alignment from lookOf(), so a cell looks alike either way. The
 * tiles and the cache are mutable because painting is const in Qt.
 */
#include "ui/diagnostics/traffic_cell_delegate.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

namespace kv {

namespace {
constexpr int kPad = 3;
} // namespace

TrafficCellDelegate::TrafficCellDelegate(QObject* parent) : QAbstractItemDelegate(parent) {
    // Cells go in at QCache's default cost of 1, so this is a number of cells; beyond it the least
    // recently used ones are deleted.
    cells_.setMaxCost(8000); // a few screens of rows
}

// Selection colours win over the model's own, and those win over the palette's. A model that gives
// no alignment yields 0, which means left.
TrafficCellDelegate::Look TrafficCellDelegate::lookOf(const QStyleOptionViewItem& option,
                                                      const QModelIndex& index, bool selected) {
    const QVariant background = index.data(Qt::BackgroundRole);
    const QVariant foreground = index.data(Qt::ForegroundRole);
    return {selected               ? option.palette.highlight()
            : background.isValid() ? background.value<QBrush>()
                                   : option.palette.base(),
            selected               ? option.palette.color(QPalette::HighlightedText)
            : foreground.isValid() ? foreground.value<QBrush>().color()
                                   : option.palette.color(QPalette::Text),
            bool(index.data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight)};
}

// Makes the tiles again only when the font, the row height or the screen's pixel ratio differs
// from the last call, for instance after the window moves to another screen.
bool TrafficCellDelegate::tilesFor(const QPainter& painter,
                                   const QStyleOptionViewItem& option) const {
    const qreal ratio = painter.device()->devicePixelRatioF();
    if (!tiles_.sameAs(option.font, option.rect.height(), ratio))
        tiles_.setFont(option.font, option.rect.height(), ratio);
    return tiles_.usable();
}

bool TrafficCellDelegate::paintRow(QPainter* painter, const QStyleOptionViewItem& option,
                                   const std::vector<RowCell>& cells) const {
    if (!tilesFor(*painter, option)) return false;
    tiles_.beginStrip(option.rect.width());
    for (const RowCell& cell : cells) {
        const Look look = lookOf(option, cell.index, cell.selected);
        // Tiles are made for one plain background colour, so a patterned or gradient brush sends
        // the row the slow way. Positions in the strip count from the row's left edge, not the
        // viewport's.
        if (look.fill.style() != Qt::SolidPattern ||
            !tiles_.put(cell.left - option.rect.left(), cell.width,
                        cell.index.data(Qt::DisplayRole).toString(), kPad, look.right, look.ink,
                        look.fill.color()))
            return false;
    }
    tiles_.drawStrip(*painter, option.rect.topLeft());
    return true;
}

void TrafficCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const bool selected = option.state & QStyle::State_Selected;
    // A cell alone is a row of one.
    if (paintRow(painter, option, {{index, option.rect.left(), option.rect.width(), selected}}))
        return;

    const Look look = lookOf(option, index, selected);
    painter->fillRect(option.rect, look.fill);
    const int width = option.rect.width() - 2 * kPad;
    // Eight keys for each frame leave room for columns 0 to 7: frame 5, column 3 gives 43. With
    // more than eight columns, the keys of neighbouring frames would collide.
    const quint64 key = index.data(Qt::UserRole).toULongLong() * 8 + quint64(index.column());
    Cell* cell = cells_.object(key);
    // A text is cut to the width it was laid out for, so a resized column needs a new layout. The
    // cache owns the cell from insert() on and deletes the one it replaces.
    if (!cell || cell->width != width) {
        cell = layOut(index.data(Qt::DisplayRole).toString(), width, option.font,
                      painter->transform());
        cells_.insert(key, cell);
    }
    painter->setPen(look.ink);
    painter->setFont(option.font);
    // Centres the text, rounding down: a row 20 high with a font 15 high starts the text 2 below
    // the top.
    const qreal top = option.rect.top() + (option.rect.height() - option.fontMetrics.height()) / 2;
    const qreal x =
        look.right ? option.rect.right() - kPad - cell->textWidth : option.rect.left() + kPad;
    painter->drawStaticText(QPointF(x, top), cell->text);
}

QSize TrafficCellDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    return {option.fontMetrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 2 * kPad,
            option.fontMetrics.height() + 4};
}

// Lays the text out in full and measures it; only if it is too wide is it shortened with an
// ellipsis and laid out again. textWidth is taken last, since right alignment needs the width of
// what is really drawn. The caller takes ownership of the cell.
TrafficCellDelegate::Cell* TrafficCellDelegate::layOut(const QString& text, int width,
                                                       const QFont& font,
                                                       const QTransform& transform) const {
    auto* cell = new Cell;
    cell->width = width;
    QStaticText& laidOut = cell->text;
    laidOut.setTextFormat(Qt::PlainText);
    laidOut.setPerformanceHint(QStaticText::AggressiveCaching);
    laidOut.setText(text);
    laidOut.prepare(transform, font);
    if (laidOut.size().width() > width) {
        laidOut.setText(QFontMetrics(font).elidedText(text, Qt::ElideRight, width));
        laidOut.prepare(transform, font);
    }
    cell->textWidth = laidOut.size().width();
    return cell;
}

} // namespace kv

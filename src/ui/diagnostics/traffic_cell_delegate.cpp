#include "ui/diagnostics/traffic_cell_delegate.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

namespace kv {

namespace {
constexpr int kPad = 3;
constexpr char16_t kEllipsis = u'…';
} // namespace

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
        cell = layOut(index.data(Qt::DisplayRole).toString(), width, option.font,
                      painter->transform());
        cells_.insert(key, cell);
    }
    const QVariant foreground = index.data(Qt::ForegroundRole);
    painter->setPen(selected               ? option.palette.color(QPalette::HighlightedText)
                    : foreground.isValid() ? foreground.value<QBrush>().color()
                                           : option.palette.color(QPalette::Text));
    const qreal top = option.rect.top() + (option.rect.height() - option.fontMetrics.height()) / 2;
    const bool right = index.data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight;
    const qreal x =
        right ? option.rect.right() - kPad - cell->textWidth : option.rect.left() + kPad;
    if (cell->asGlyphs) {
        painter->drawGlyphRun(QPointF(x, top + cell->ascent), cell->glyphs);
    } else {
        painter->setFont(option.font);
        painter->drawStaticText(QPointF(x, top), cell->text);
    }
}

QSize TrafficCellDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    return {option.fontMetrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 2 * kPad,
            option.fontMetrics.height() + 4};
}

TrafficCellDelegate::Cell* TrafficCellDelegate::layOut(const QString& text, int width,
                                                       const QFont& font,
                                                       const QTransform& transform) const {
    auto* cell = new Cell;
    cell->width = width;
    cell->asGlyphs = placeGlyphs(text, width, font, *cell);
    if (cell->asGlyphs) return cell;
    cell->ascent = QFontMetricsF(font).ascent();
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

bool TrafficCellDelegate::placeGlyphs(const QString& text, int width, const QFont& font,
                                      Cell& cell) const {
    if (font != rawFor_) {
        rawFor_ = font;
        raw_ = QFontInfo(font).fixedPitch() ? QRawFont::fromFont(font) : QRawFont();
        ascent_ = QFontMetricsF(font).ascent();
        advances_.clear();
        const QList<quint32> dots = raw_.glyphIndexesForString(QString(QChar(kEllipsis)));
        ellipsis_ = dots.size() == 1 ? dots[0] : 0;
    }
    if (!raw_.isValid()) return false;
    // One glyph for each character, every one in the font: what shaping
    // would give in a fixed-pitch font.
    const QList<quint32> glyphs = raw_.glyphIndexesForString(text);
    if (glyphs.size() != text.size() || glyphs.contains(0)) return false;
    const auto advance = [this](quint32 glyph) {
        auto known = advances_.constFind(glyph);
        if (known == advances_.cend())
            known = advances_.insert(glyph, raw_.advancesForGlyphIndexes({glyph})[0].x());
        return *known;
    };
    qreal used = 0;
    for (quint32 g : glyphs)
        used += advance(g);
    qsizetype kept = glyphs.size();
    if (used > width) {
        // The longest start that leaves room for the ellipsis.
        if (ellipsis_ == 0) return false;
        const qreal room = width - advance(ellipsis_);
        used = 0;
        kept = 0;
        while (kept < glyphs.size() && used + advance(glyphs[kept]) <= room)
            used += advance(glyphs[kept++]);
    }
    // Spaces draw nothing: they only move the next glyph on.
    QList<quint32> drawn;
    QList<QPointF> positions;
    drawn.reserve(kept + 1);
    positions.reserve(kept + 1);
    qreal x = 0;
    for (qsizetype i = 0; i < kept; ++i) {
        if (text[i] != u' ') {
            drawn.append(glyphs[i]);
            positions.append({x, 0});
        }
        x += advance(glyphs[i]);
    }
    if (kept < glyphs.size()) {
        drawn.append(ellipsis_);
        positions.append({x, 0});
        x += advance(ellipsis_);
    }
    cell.glyphs.setRawFont(raw_);
    cell.glyphs.setGlyphIndexes(drawn);
    cell.glyphs.setPositions(positions);
    cell.textWidth = x;
    cell.ascent = ascent_;
    return true;
}

} // namespace kv

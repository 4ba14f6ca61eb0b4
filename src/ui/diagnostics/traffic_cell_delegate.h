#pragma once

#include <QAbstractItemDelegate>
#include <QCache>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
#include <QStaticText>

namespace kv {

// Paints the monitor's cells from laid-out texts it keeps: a row is laid out
// once, not on every repaint while the view scrolls along with the traffic.
// Cells are keyed by the model's Qt::UserRole (the frame's sequence number)
// and the column.
//
// With a fixed-pitch font that has a glyph for every character of a cell
// (hex bytes, times, the meanings), the cell's glyphs are looked up one by
// one and put side by side, as text layout would place them in such a font:
// no shaping, which was most of the cost of a new row. Any other text is laid
// out as usual.
class TrafficCellDelegate final : public QAbstractItemDelegate {
    Q_OBJECT
  public:
    explicit TrafficCellDelegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    struct Cell {
        bool asGlyphs = false;
        QGlyphRun glyphs; // the text as glyphs side by side, when it could be
        QStaticText text; // otherwise
        qreal textWidth = 0;
        qreal ascent = 0;
        int width = 0; // the width it was laid out for
    };
    Cell* layOut(const QString& text, int width, const QFont& font,
                 const QTransform& transform) const;
    bool placeGlyphs(const QString& text, int width, const QFont& font, Cell& cell) const;

    mutable QCache<quint64, Cell> cells_;
    mutable QFont rawFor_;
    mutable QRawFont raw_; // rawFor_'s glyphs when it is fixed-pitch, else invalid
    mutable qreal ascent_ = 0;
    mutable quint32 ellipsis_ = 0;
    mutable QHash<quint32, qreal> advances_; // by glyph
};

} // namespace kv

#pragma once

#include "ui/diagnostics/fixed_pitch_tiles.h"

#include <QAbstractItemDelegate>
#include <QCache>
#include <QStaticText>
#include <vector>

namespace kv {

// Paints the monitor's cells. In a fixed-pitch font (the monitor's) a cell's
// text is put together from character tiles: no shaping and no blending of
// glyphs for each new row, which were most of what a row cost. In any other
// font the cells are laid out once and kept, keyed by the model's
// Qt::UserRole (the frame's sequence number) and the column, so a repaint
// while the view scrolls along does not lay them out again.
class TrafficCellDelegate final : public QAbstractItemDelegate {
    Q_OBJECT
  public:
    explicit TrafficCellDelegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // One cell of a row: where it is in the viewport and whether selected.
    struct RowCell {
        QModelIndex index;
        int left = 0, width = 0;
        bool selected = false;
    };
    // Paints a row's cells, which cover `option.rect` side by side, as one
    // image when all of them can be drawn from tiles; otherwise paints
    // nothing and returns false (the cells are then painted one by one).
    bool paintRow(QPainter* painter, const QStyleOptionViewItem& option,
                  const std::vector<RowCell>& cells) const;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    struct Look {
        QBrush fill;
        QColor ink;
        bool right = false; // aligned to the right
    };
    static Look lookOf(const QStyleOptionViewItem& option, const QModelIndex& index, bool selected);
    // The tiles for the option's font and row height; whether they are usable.
    bool tilesFor(const QPainter& painter, const QStyleOptionViewItem& option) const;

    struct Cell {
        QStaticText text;
        qreal textWidth = 0;
        int width = 0; // the width it was laid out for
    };
    Cell* layOut(const QString& text, int width, const QFont& font,
                 const QTransform& transform) const;

    mutable FixedPitchTiles tiles_;
    mutable QCache<quint64, Cell> cells_;
};

} // namespace kv

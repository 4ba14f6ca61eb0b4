#pragma once

#include <QAbstractItemDelegate>
#include <QCache>
#include <QStaticText>

namespace kv {

// Paints the monitor's cells from laid-out texts it keeps: a row is laid out
// once, not on every repaint while the view scrolls along with the traffic.
// Cells are keyed by the model's Qt::UserRole (the frame's sequence number)
// and the column.
class TrafficCellDelegate final : public QAbstractItemDelegate {
    Q_OBJECT
  public:
    explicit TrafficCellDelegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    struct Cell {
        QStaticText text;
        int width = 0;
    };
    mutable QCache<quint64, Cell> cells_;
};

} // namespace kv

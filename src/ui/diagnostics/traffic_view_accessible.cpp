/*
 * Presents the traffic table to assistive technology through Qt's accessibility interfaces. A
 * factory builds one table object for a view, and that object hands out cell objects on demand by
 * row and column. A cell holds only the view and its position, so text, place and selection are
 * looked up afresh at each call. The table registers its cells with Qt and keeps their ids in a
 * hash, so asking again for the same position gives the same object. A model change or the end of
 * the table deletes them all.
 */
#include "ui/diagnostics/traffic_view_accessible.h"

#include "ui/diagnostics/traffic_view.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QItemSelectionModel>
#include <QPointer>
#include <mutex>

namespace kv {

namespace {

// Gives an invalid index when the view or its model is missing, so callers test isValid() and need
// no null checks of their own.
QModelIndex cellIndex(const TrafficView* view, int row, int column) {
    const QAbstractItemModel* model = view ? view->model() : nullptr;
    return model ? model->index(row, column, view->rootIndex()) : QModelIndex();
}

// One cell, read from the model when asked.
class CellAccessible final : public QAccessibleInterface, public QAccessibleTableCellInterface {
  public:
    CellAccessible(TrafficView* view, int row, int column)
        : view_(view), row_(row), column_(column) {}

    bool isValid() const override { return index().isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(view_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        const QModelIndex at = index();
        if (t == QAccessible::Name) return at.data(Qt::DisplayRole).toString();
        if (t == QAccessible::Description) return at.data(Qt::ToolTipRole).toString();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    // visualRect() answers in viewport coordinates, while accessibility clients expect screen
    // coordinates, hence the mapping through the viewport and not through the view, whose origin
    // also takes in the header and frame.
    QRect rect() const override {
        if (!view_) return {};
        const QRect r = view_->visualRect(index());
        return {view_->viewport()->mapToGlobal(r.topLeft()), r.size()};
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.selectable = true;
        s.selected = isSelected();
        s.focusable = true;
        s.focused = view_ && view_->hasFocus() && view_->currentIndex() == index();
        const QRect r = view_ ? view_->visualRect(index()) : QRect();
        // A cell scrolled out of the viewport still exists and can be read; it is only reported as
        // invisible. A null rectangle intersects nothing, so it counts as invisible too.
        s.invisible = !view_ || !r.intersects(view_->viewport()->rect());
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        return t == QAccessible::TableCellInterface
                   ? static_cast<QAccessibleTableCellInterface*>(this)
                   : nullptr;
    }

    bool isSelected() const override {
        return view_ && view_->selectionModel() && view_->selectionModel()->isSelected(index());
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return column_; }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

  private:
    // Built at each call and not stored, because a plain QModelIndex must not be kept across model
    // changes.
    QModelIndex index() const { return cellIndex(view_.data(), row_, column_); }

    // Turns null when the view is destroyed, which the methods above test for: a registered cell
    // may still be asked then.
    QPointer<TrafficView> view_;
    int row_, column_;
};

// The table: its cells row by row; selection by rows.
class ViewAccessible final : public QAccessibleWidget, public QAccessibleTableInterface {
  public:
    explicit ViewAccessible(TrafficView* view) : QAccessibleWidget(view, QAccessible::Table) {}
    // Qt holds the registered cells apart from this object, so they would stay behind if they were
    // not deleted here.
    ~ViewAccessible() override { forgetCells(); }

    QAccessibleInterface* child(int index) const override {
        const int columns = columnCount();
        // Children are numbered along the rows: with 5 columns, index 12 is row 2, column 2.
        // Testing the column count first also keeps the division from zero when there is no model.
        return columns > 0 && index >= 0 ? cellAt(index / columns, index % columns) : nullptr;
    }
    int childCount() const override { return rowCount() * columnCount(); }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // The inverse of child(): row 2, column 2 of 5 columns gives 2 * 5 + 2 = 12. The cast is
        // needed because tableCellInterface() is not const; nothing is changed through it. An
        // interface that is no table cell gives -1.
        const auto* cell = const_cast<QAccessibleInterface*>(child)->tableCellInterface();
        return cell ? cell->rowIndex() * columnCount() + cell->columnIndex() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QModelIndex at = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return at.isValid() ? cellAt(at.row(), at.column()) : nullptr;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        // The table interface is answered here because it is a second base class with its own
        // pointer; the rest is left to the widget base.
        if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        // Checked before the cache, so that no cell is registered for a position the model does
        // not have.
        if (!cellIndex(view(), row, column).isValid()) return nullptr;
        // Row and column share one key, the column in the low 16 bits: row 3, column 2 gives 3 *
        // 65536 + 2 = 196610. Keys stay unique while columns number no more than 65536.
        const quint64 key = quint64(row) << 16 | quint64(column);
        QAccessible::Id id = cells_.value(key);
        // An id of 0 means that the hash has no entry, as Qt gives no interface that id.
        if (!id) {
            // Registering hands the new object to Qt, which keeps it until
            // deleteAccessibleInterface() is called with this id.
            id = QAccessible::registerAccessibleInterface(new CellAccessible(view(), row, column));
            cells_.insert(key, id);
        }
        return QAccessible::accessibleInterface(id);
    }
    int selectedCellCount() const override {
        int n = 0;
        // Counts by ranges without making cells: 3 whole rows of 5 columns give 15.
        for (const QItemSelectionRange& r : selection())
            n += r.width() * r.height();
        return n;
    }
    // Goes through cellAt(), so each selected cell not yet in the cache is created and registered;
    // a large selection is costly here, unlike in the count above.
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> out;
        for (const QItemSelectionRange& r : selection())
            for (int row = r.top(); row <= r.bottom(); ++row)
                for (int column = r.left(); column <= r.right(); ++column)
                    out << cellAt(row, column);
        return out;
    }
    QString columnDescription(int column) const override {
        return view()->model() ? view()->model()->headerData(column, Qt::Horizontal).toString()
                               : QString();
    }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override {
        return view()->model() ? view()->model()->columnCount(view()->rootIndex()) : 0;
    }
    int rowCount() const override {
        return view()->model() ? view()->model()->rowCount(view()->rootIndex()) : 0;
    }
    QList<int> selectedColumns() const override { return {}; }
    // Lists rows selected across all their columns; a partly selected row is left out, though its
    // cells appear in selectedCells().
    QList<int> selectedRows() const override {
        QList<int> rows;
        if (const QItemSelectionModel* s = view()->selectionModel())
            for (const QModelIndex& i : s->selectedRows())
                rows << i.row();
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override {
        const QItemSelectionModel* s = view()->selectionModel();
        return s && s->isRowSelected(row, view()->rootIndex());
    }
    bool selectRow(int row) override { return pick(row, QItemSelectionModel::Select); }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override { return pick(row, QItemSelectionModel::Deselect); }
    bool unselectColumn(int) override { return false; }
    // Rows come and go at every update: cells are made anew when asked.
    void modelChange(QAccessibleTableModelChangeEvent*) override { forgetCells(); }

  private:
    // The cast holds because the constructor takes nothing but a TrafficView.
    TrafficView* view() const { return static_cast<TrafficView*>(widget()); }
    QItemSelection selection() const {
        const QItemSelectionModel* s = view()->selectionModel();
        return s ? s->selection() : QItemSelection();
    }
    bool pick(int row, QItemSelectionModel::SelectionFlag how) {
        QItemSelectionModel* s = view()->selectionModel();
        const QModelIndex at = cellIndex(view(), row, 0);
        if (!s || !at.isValid()) return false;
        // The Rows flag widens the index in column 0 to the whole row. No Clear flag is passed, so
        // other selected rows keep their state.
        s->select(at, how | QItemSelectionModel::Rows);
        return true;
    }
    // Deletes the cells in Qt's registry, then drops the ids, which must not be looked up again.
    // Pointers handed out earlier by cellAt() are dangling after this.
    void forgetCells() {
        for (QAccessible::Id id : std::as_const(cells_))
            QAccessible::deleteAccessibleInterface(id);
        cells_.clear();
    }

    // Mutable because the const lookups fill it as cells are asked for.
    mutable QHash<quint64, QAccessible::Id> cells_;
};

// Qt asks with the class names of an object from the most derived upwards. Only the view's own
// name is answered, namespace included; null lets Qt try its other factories. The caller takes
// over the new interface.
QAccessibleInterface* accessibleFor(const QString& className, QObject* object) {
    if (className != QLatin1String(TrafficView::staticMetaObject.className())) return nullptr;
    auto* view = qobject_cast<TrafficView*>(object);
    return view ? new ViewAccessible(view) : nullptr;
}

} // namespace

void installTrafficViewAccessibility() {
    static std::once_flag once;
    // Later calls, from further views, return without doing anything.
    std::call_once(once, [] { QAccessible::installFactory(accessibleFor); });
}

} // namespace kv

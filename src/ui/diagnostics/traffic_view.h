#pragma once

#include <QAbstractItemView>

class QHeaderView;

namespace kv {

class TrafficScrollBar;

// The monitor's table: rows of one fixed height under a header of columns,
// built for rows that keep coming at the end of the model and going at its
// start. Rows are placed by arithmetic (a table view keeps a header section
// per row, which cost it time in proportion to all rows at every update once
// the ring was full). Rows added at the end and dropped at the start leave
// what is shown where it is; only new rows that fall into view are painted.
// While following, the view jumps by half a page once the newest row would
// leave it, so the shown pixels move, and the scroll bar changes, once every
// half page of rows, or once per batch when fewer rows come: the room left
// below the newest row is never more than the last batch of rows, so a slow
// list (errors only) is not half blank. The operator
// scrolling up while following stops the following (`followingLeft`).
// Selection, the current row, keys, tool tips and screen readers work as in
// any item view; the vertical scroll bar counts rows.
class TrafficView final : public QAbstractItemView {
    Q_OBJECT
  public:
    // Rows left free below the newest after a jump: this part of the rows
    // on show (one at least), half a page as a pager jumps. Each jump moves
    // the pixels of all the rows that stay, so a taller band costs less for
    // each new row: to move half the page once every half page of rows.
    static constexpr int kRoomPart = 2;

    explicit TrafficView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    QHeaderView* horizontalHeader() const { return header_; }
    void setColumnWidth(int column, int width);
    void setRowHeight(int height);
    int rowHeight() const { return rowHeight_; }
    // The first row on show (it may be partly below the model's last row
    // when following) and how many whole rows the viewport holds.
    int firstShownRow() const;
    int rowsOnShow() const;

    // After the model took in new frames: with `follow`, the newest row is on
    // show afterwards.
    void takeNewRows(bool follow);
    // Brings the newest row into view, leaving room below it for the next.
    void showNewest();

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

  signals:
    // The operator moved the view away from the newest rows (wheel, scroll
    // bar, keys) while it followed them; it follows no longer.
    void followingLeft();

  protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

  private:
    void rowsRemoved(const QModelIndex& parent, int start, int end);
    void leaveFollowing();
    // The scroll bar's range for the rows and the room kept below them;
    // the value moves without moving the pixels when `holdPixels`.
    void setRowRange(int value, bool holdPixels);
    int rowCount() const;
    int columnCount() const;
    // The rows [first, last] that a band of the viewport shows.
    std::pair<int, int> rowsIn(int top, int bottom) const;

    QHeaderView* header_;
    TrafficScrollBar* bar_;
    int rowHeight_;
    bool holdPixels_ = false; // scrolling moves the rows' offset only
    int pixelsTop_ = 0;       // the first row the shown pixels were painted for
    bool dropping_ = false;   // between rows about to go and gone
    int droppingFrom_ = 0;    // the first shown row when they began to go
    // While following: the first shown row, which may leave room below the
    // last row (the scroll bar's range reaches it); -1 otherwise.
    int followTop_ = -1;
    bool laying_ = false;   // inside updateGeometries()
    int cameSinceJump_ = 0; // rows added at the end since the view last took new rows
};

} // namespace kv

#include "ui/diagnostics/traffic_view.h"

#include "ui/diagnostics/traffic_cell_delegate.h"
#include "ui/diagnostics/traffic_scroll_bar.h"
#include "ui/diagnostics/traffic_view_accessible.h"

#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleOptionViewItem>
#include <algorithm>
#include <utility>

namespace kv {

namespace {
// Rounds towards minus infinity: rows above the viewport have negative y.
int floorDiv(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
} // namespace

TrafficView::TrafficView(QWidget* parent)
    : QAbstractItemView(parent), header_(new QHeaderView(Qt::Horizontal, this)),
      bar_(new TrafficScrollBar(this)), rowHeight_(fontMetrics().height() + 4) {
    installTrafficViewAccessibility();
    setVerticalScrollBar(bar_);
    // The rows and the space below them are painted here, every pixel: the
    // viewport's own fill of each new band first would be done for nothing.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setSelectionBehavior(SelectRows);
    setEditTriggers(NoEditTriggers);
    header_->setStretchLastSection(true);
    connect(header_, &QHeaderView::sectionResized, this, [this] {
        updateGeometries();
        viewport()->update();
    });
    connect(header_, &QHeaderView::geometriesChanged, this, &TrafficView::updateGeometries);
    // Only what the operator does (wheel, arrows, page clicks, dragging)
    // triggers an action; the view's own moves set the value.
    connect(bar_, &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderNoAction && followTop_ >= 0 &&
            bar_->sliderPosition() < followTop_)
            leaveFollowing();
    });
}

void TrafficView::leaveFollowing() {
    if (followTop_ < 0) return;
    followTop_ = -1;
    emit followingLeft();
}

void TrafficView::setModel(QAbstractItemModel* model) {
    if (QAbstractItemView::model())
        disconnect(QAbstractItemView::model(), &QAbstractItemModel::rowsRemoved, this, nullptr);
    QAbstractItemView::setModel(model);
    header_->setModel(model);
    followTop_ = -1;
    cameSinceJump_ = 0;
    if (model) {
        connect(model, &QAbstractItemModel::rowsRemoved, this, &TrafficView::rowsRemoved);
        // Other rows altogether (a filter): none of them is new.
        connect(model, &QAbstractItemModel::modelReset, this, [this] {
            followTop_ = -1;
            cameSinceJump_ = 0;
        });
    }
}

void TrafficView::setColumnWidth(int column, int width) {
    header_->resizeSection(column, width);
}

void TrafficView::setRowHeight(int height) {
    rowHeight_ = std::max(1, height);
    updateGeometries();
    viewport()->update();
}

int TrafficView::firstShownRow() const {
    return verticalScrollBar()->value();
}

int TrafficView::rowsOnShow() const {
    return std::max(1, viewport()->height() / rowHeight_);
}

int TrafficView::rowCount() const {
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int TrafficView::columnCount() const {
    return model() ? model()->columnCount(rootIndex()) : 0;
}

std::pair<int, int> TrafficView::rowsIn(int top, int bottom) const {
    return {firstShownRow() + floorDiv(top, rowHeight_),
            firstShownRow() + floorDiv(bottom, rowHeight_)};
}

void TrafficView::takeNewRows(bool follow) {
    if (follow) return showNewest();
    cameSinceJump_ = 0;
    if (followTop_ < 0) return;
    followTop_ = -1;
    setRowRange(firstShownRow(), false);
}

void TrafficView::showNewest() {
    executeDelayedItemsLayout();
    const int rows = rowCount();
    const int fit = rowsOnShow();
    const int top = firstShownRow();
    const int batch = std::exchange(cameSinceJump_, 0);
    if (top == followTop_ && rows - top <= fit) return; // the newest row is on show
    // The newest row some rows above the bottom: the next rows come into the
    // room left below it, as many as came in this batch (the next is likely
    // to be as large), half a page at most.
    const int room = std::clamp(batch, 0, std::max(1, fit / kRoomPart));
    followTop_ = rows <= fit ? 0 : std::min(rows - 1, rows - fit + room);
    setRowRange(followTop_, false);
}

void TrafficView::setRowRange(int value, bool holdPixels) {
    const int rows = rowCount();
    const int fit = rowsOnShow();
    if (followTop_ >= 0) followTop_ = std::clamp(followTop_, 0, std::max(0, rows - 1));
    const int maximum = std::max({0, rows - fit, followTop_});
    const bool held = holdPixels_;
    holdPixels_ = holdPixels;
    // With the pixels held and the bar shown before and after, the change
    // need tell no one: the scroll area would lay its bars out again, and
    // the view hear of a move it ignores, at every update while rows stream
    // in (twice once the ring is full: the oldest rows go, new ones come).
    const QSignalBlocker quiet(holdPixels && bar_->maximum() > 0 && maximum > 0 ? bar_ : nullptr);
    bar_->hold(true);
    bar_->setPageStep(fit);
    bar_->setSingleStep(1);
    bar_->setRange(0, maximum);
    bar_->setValue(value);
    bar_->hold(false);
    if (holdPixels) pixelsTop_ = firstShownRow();
    holdPixels_ = held;
}

QRect TrafficView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.parent() != rootIndex()) return {};
    return {header_->sectionViewportPosition(index.column()),
            (index.row() - firstShownRow()) * rowHeight_, header_->sectionSize(index.column()),
            rowHeight_};
}

void TrafficView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // While rows go, the selection model moves the current row and an item
    // view would scroll to it: to the oldest row, once the ring is full.
    if (dropping_ || !index.isValid()) return;
    const int fit = rowsOnShow();
    const int row = index.row();
    int top = firstShownRow();
    switch (hint) {
    case PositionAtTop:
        top = row;
        break;
    case PositionAtBottom:
        top = row - fit + 1;
        break;
    case PositionAtCenter:
        top = row - fit / 2;
        break;
    case EnsureVisible:
        if (row < top)
            top = row;
        else if (row >= top + fit)
            top = row - fit + 1;
        break;
    }
    verticalScrollBar()->setValue(top);
    QScrollBar* across = horizontalScrollBar();
    const int left = header_->sectionPosition(index.column());
    const int right = left + header_->sectionSize(index.column());
    if (left < across->value())
        across->setValue(left);
    else if (right > across->value() + viewport()->width())
        across->setValue(right - viewport()->width());
}

QModelIndex TrafficView::indexAt(const QPoint& point) const {
    const int row = rowsIn(point.y(), point.y()).first;
    const int column = header_->logicalIndexAt(point.x());
    if (point.y() < 0 || row >= rowCount() || column < 0) return {};
    return model()->index(row, column, rootIndex());
}

QModelIndex TrafficView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const int rows = rowCount();
    const int columns = columnCount();
    if (rows == 0 || columns == 0) return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return model()->index(std::clamp(firstShownRow(), 0, rows - 1), 0, rootIndex());
    int row = current.row();
    int column = current.column();
    const bool control = modifiers & Qt::ControlModifier;
    switch (action) {
    case MoveUp:
        --row;
        break;
    case MoveDown:
        ++row;
        break;
    case MovePageUp:
        row -= rowsOnShow();
        break;
    case MovePageDown:
        row += rowsOnShow();
        break;
    case MoveLeft:
    case MovePrevious:
        --column;
        break;
    case MoveRight:
    case MoveNext:
        ++column;
        break;
    case MoveHome:
        if (control)
            row = 0;
        else
            column = 0;
        break;
    case MoveEnd:
        if (control)
            row = rows - 1;
        else
            column = columns - 1;
        break;
    }
    row = std::clamp(row, 0, rows - 1);
    // Keys that go above the rows on show leave the newest rows.
    if (row < firstShownRow()) leaveFollowing();
    return model()->index(row, std::clamp(column, 0, columns - 1), rootIndex());
}

int TrafficView::horizontalOffset() const {
    return horizontalScrollBar()->value();
}

int TrafficView::verticalOffset() const {
    return firstShownRow() * rowHeight_;
}

bool TrafficView::isIndexHidden(const QModelIndex&) const {
    return false;
}

void TrafficView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    const int rows = rowCount();
    const int columns = columnCount();
    if (rows == 0 || columns == 0 || !selectionModel()) return;
    const QRect area = rect.normalized();
    auto [first, last] = rowsIn(area.top(), area.bottom());
    first = std::clamp(first, 0, rows - 1);
    last = std::clamp(last, 0, rows - 1);
    int left = header_->logicalIndexAt(area.left());
    int right = header_->logicalIndexAt(area.right());
    left = left < 0 ? 0 : left;
    right = right < 0 ? columns - 1 : right;
    if (left > right) std::swap(left, right);
    selectionModel()->select(QItemSelection(model()->index(first, left, rootIndex()),
                                            model()->index(last, right, rootIndex())),
                             command);
}

QRegion TrafficView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const int top = firstShownRow();
    const int bottom = top + rowsOnShow(); // the partly shown row too
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.parent() != rootIndex()) continue;
        const int first = std::max(range.top(), top);
        const int last = std::min(range.bottom(), bottom);
        if (first > last) continue;
        const int left = header_->sectionViewportPosition(range.left());
        const int right =
            header_->sectionViewportPosition(range.right()) + header_->sectionSize(range.right());
        region +=
            QRect(left, (first - top) * rowHeight_, right - left, (last - first + 1) * rowHeight_);
    }
    return region;
}

void TrafficView::paintEvent(QPaintEvent* event) {
    const int rows = rowCount();
    const int columns = columnCount();
    QPainter painter(viewport());
    const QRect area = event->region().boundingRect();
    const QColor base = palette().color(QPalette::Base);
    const int top = firstShownRow();
    // Below the last row (the room left while following) and right of the
    // last column.
    const int end = std::max(0, rows - top) * rowHeight_;
    if (area.bottom() >= end)
        painter.fillRect(QRect(area.left(), end, area.width(), area.bottom() - end + 1), base);
    const int across = columns > 0 ? header_->sectionViewportPosition(columns - 1) +
                                         header_->sectionSize(columns - 1)
                                   : 0;
    if (area.right() >= across)
        painter.fillRect(QRect(across, area.top(), area.right() - across + 1, area.height()), base);
    if (rows == 0 || columns == 0) return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State plain = option.state;
    auto [first, last] = rowsIn(area.top(), area.bottom());
    first = std::max(first, 0);
    last = std::min(last, rows - 1);
    const QItemSelectionModel* selection = selectionModel();
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    // The view's own delegate paints whole rows, unless a column has another.
    const auto* rowPainter = qobject_cast<const TrafficCellDelegate*>(itemDelegate());
    for (int column = 0; rowPainter && column < columns; ++column)
        if (itemDelegateForColumn(column)) rowPainter = nullptr;
    std::vector<TrafficCellDelegate::RowCell> cells;
    for (int row = first; row <= last; ++row) {
        const int y = (row - top) * rowHeight_;
        if (!event->region().intersects(QRect(0, y, viewport()->width(), rowHeight_))) continue;
        cells.clear();
        for (int column = 0; column < columns; ++column) {
            const int x = header_->sectionViewportPosition(column);
            const int width = header_->sectionSize(column);
            if (width <= 0 || x + width <= 0 || x >= viewport()->width()) continue;
            const QModelIndex index = model()->index(row, column, rootIndex());
            cells.push_back({index, x, width, selection && selection->isSelected(index)});
        }
        if (cells.empty()) { // no column with a width
            painter.fillRect(QRect(0, y, viewport()->width(), rowHeight_), base);
            continue;
        }
        // The whole row at once where it can be; cell by cell otherwise.
        option.rect =
            QRect(cells.front().left, y,
                  cells.back().left + cells.back().width - cells.front().left, rowHeight_);
        option.state = plain;
        if (rowPainter && !itemDelegateForRow(row) && rowPainter->paintRow(&painter, option, cells))
            continue;
        for (const TrafficCellDelegate::RowCell& cell : cells) {
            option.rect = QRect(cell.left, y, cell.width, rowHeight_);
            option.state = plain;
            if (cell.selected) option.state |= QStyle::State_Selected;
            if (focus && cell.index == current) option.state |= QStyle::State_HasFocus;
            itemDelegateForIndex(cell.index)->paint(&painter, option, cell.index);
        }
    }
}

void TrafficView::resizeEvent(QResizeEvent* event) {
    QAbstractItemView::resizeEvent(event);
    if (followTop_ < 0) return;
    // A new page size: the newest row where a jump would put it.
    followTop_ = -1;
    showNewest();
}

void TrafficView::updateGeometries() {
    if (laying_) return;
    laying_ = true;
    const int headerHeight = header_->isHidden() ? 0 : header_->sizeHint().height();
    setViewportMargins(0, headerHeight, 0, 0);
    const QRect area = viewport()->geometry();
    header_->setGeometry(area.left(), area.top() - headerHeight, area.width(), headerHeight);
    QScrollBar* across = horizontalScrollBar();
    across->setPageStep(area.width());
    across->setSingleStep(20);
    across->setRange(0, std::max(0, header_->length() - area.width()));
    setRowRange(firstShownRow(), false);
    QAbstractItemView::updateGeometries();
    laying_ = false;
}

void TrafficView::scrollContentsBy(int dx, int) {
    if (dx != 0) header_->setOffset(horizontalScrollBar()->value());
    // The rows moved since the pixels last did: the scroll area's own count
    // misses the values set quietly.
    const int top = firstShownRow();
    const int rows = pixelsTop_ - top;
    pixelsTop_ = top;
    if (holdPixels_) return;
    viewport()->scroll(dx, rows * rowHeight_);
}

void TrafficView::rowsInserted(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsInserted(parent, start, end);
    if (parent != rootIndex()) return;
    const int top = firstShownRow();
    if (end + 1 != rowCount()) {
        // Not at the end: the rows after them moved.
        setRowRange(top, true);
        viewport()->update();
        return;
    }
    cameSinceJump_ += end - start + 1;
    setRowRange(top, true);
    const int y = (start - top) * rowHeight_;
    const int height = (end - start + 1) * rowHeight_;
    if (y < viewport()->height() && y + height > 0)
        viewport()->update(0, y, viewport()->width(), height);
}

void TrafficView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    if (parent != rootIndex()) return;
    dropping_ = true;
    droppingFrom_ = firstShownRow();
}

void TrafficView::rowsRemoved(const QModelIndex& parent, int start, int end) {
    if (parent != rootIndex()) return;
    dropping_ = false;
    const int top = droppingFrom_;
    // Rows above the view: the same rows stay on show, one place up each.
    const int above = std::max(0, std::min(end, top - 1) - start + 1);
    const bool shownGone = end >= top && start <= top + rowsOnShow();
    if (followTop_ >= 0) followTop_ -= above;
    setRowRange(top - above, true);
    if (shownGone) viewport()->update();
}

} // namespace kv

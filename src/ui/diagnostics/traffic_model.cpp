/*
 * Shows the ring's frames as table rows by keeping a list of the sequence numbers that pass the
 * filter; the frames stay in the ring and are looked up when a cell is asked for. update() drops
 * the numbers the ring has let go and appends the newer ones, while setFilter() rebuilds the list.
 * Both move seenEnd_, so no frame is added twice.
 */
#include "ui/diagnostics/traffic_model.h"

#include "diagnostics/frame_export.h"
#include "diagnostics/frame_meaning.h"

#include <QBrush>
#include <QColor>
#include <QFontDatabase>

namespace kv {

// seenEnd_ starts at the ring's oldest frame, so this first update() takes in what was recorded
// before the model existed. The ring is held by reference and must outlive the model.
TrafficModel::TrafficModel(const FrameRing& ring, int attempts, QObject* parent)
    : QAbstractTableModel(parent), ring_(ring), attempts_(attempts), seenEnd_(ring.beginSeq()) {
    update();
}

// With both switches on, a frame must be an error and a write; with neither, it passes.
bool TrafficModel::accepts(const FrameRecord& r) const {
    if (filter_.errorsOnly && !isErrorFrame(r)) return false;
    if (filter_.writesOnly && !isWriteFrame(r)) return false;
    return true;
}

void TrafficModel::setFilter(Filter filter) {
    // A reset costs the view its selection and the place it follows, so an unchanged filter stops
    // here.
    if (filter == filter_) return;
    beginResetModel();
    filter_ = filter;
    rows_.clear();
    for (std::uint64_t s = ring_.beginSeq(); s < ring_.endSeq(); ++s)
        if (accepts(ring_.bySeq(s))) rows_.push_back(s);
    seenEnd_ = ring_.endSeq();
    endResetModel();
}

void TrafficModel::update() {
    std::size_t gone = 0;
    // rows_ ascends, so the rows to drop are all at the front. With rows 5, 8, 12 and a ring that
    // now begins at 9, gone is 2 and rows 0 to 1 go.
    while (gone < rows_.size() && !ring_.holds(rows_[gone]))
        ++gone;
    if (gone > 0) {
        beginRemoveRows({}, 0, static_cast<int>(gone) - 1);
        rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(gone));
        endRemoveRows();
    }
    // Frames may have come and gone between two updates: with seenEnd_ 100 and a ring beginning at
    // 250, the scan starts at 250.
    const std::uint64_t from = std::max(seenEnd_, ring_.beginSeq());
    added_.clear();
    for (std::uint64_t s = from; s < ring_.endSeq(); ++s)
        if (accepts(ring_.bySeq(s))) added_.push_back(s);
    // Moved on even when nothing passed the filter, or rejected frames would be tested again.
    seenEnd_ = ring_.endSeq();
    if (added_.empty()) return;
    const int first = static_cast<int>(rows_.size());
    // Qt wants the inclusive range before rows_ changes, hence the separate added_ list: 3 new
    // rows after 40 are 40 to 42.
    beginInsertRows({}, first, first + static_cast<int>(added_.size()) - 1);
    rows_.insert(rows_.end(), added_.begin(), added_.end());
    endInsertRows();
}

int TrafficModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TrafficModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TrafficModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const std::uint64_t seq = rows_[std::size_t(index.row())];
    if (!ring_.holds(seq)) return {}; // cleared since the last update
    const FrameRecord& r = ring_.bySeq(seq);
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case WallTime:
            return wallTimes_(r);
        case MonoMs:
            return frameMonoMs(r);
        case Direction:
            return frameDirection(r);
        case Bytes: {
            // A cell shows a few dozen characters; laying out all 600 of a
            // long reply on every repaint was most of the monitor's cost.
            const QByteArray& shown = shownBytes(r);
            if (shown.size() > kShownBytes)
                return hexBytes(shown.first(kShownBytes)) + QStringLiteral(" …");
            return hexBytes(shown);
        }
        default:
            return describeFrame(r, attempts_);
        }
    case Qt::UserRole:
        // Row numbers shift as old rows go; the sequence number stays with its frame, so the
        // delegate can key kept layouts by it.
        return QVariant::fromValue(quint64(seq));
    case Qt::ToolTipRole:
        if (index.column() == Bytes) return hexBytes(shownBytes(r));
        return {};
    case Qt::ForegroundRole:
        if (isErrorFrame(r)) return QBrush(QColor(176, 0, 0));
        return {};
    case Qt::BackgroundRole:
        if (isErrorFrame(r)) return QBrush(QColor(255, 228, 228));
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == MonoMs) return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant TrafficModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case WallTime:
        return tr("Time");
    case MonoMs:
        return tr("Link clock (ms)");
    case Direction:
        return tr("Dir");
    case Bytes:
        return tr("Bytes");
    default:
        return tr("Meaning");
    }
}

} // namespace kv

#pragma once

#include "diagnostics/frame_export.h"
#include "diagnostics/frame_ring.h"

#include <QAbstractTableModel>
#include <deque>
#include <vector>

namespace kv {

// The ring's events as rows (time, link clock, direction, bytes, meaning),
// filtered, errors coloured. The model follows the ring only when update()
// runs, so a flood of frames costs one row insertion a round.
class TrafficModel final : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { WallTime, MonoMs, Direction, Bytes, Meaning, ColumnCount };
    // The Bytes column shows this many bytes (the rest as "…"); its tooltip,
    // the saved files and copies hold them all.
    static constexpr int kShownBytes = 24;
    struct Filter {
        bool errorsOnly = false;
        bool writesOnly = false;
        bool operator==(const Filter&) const = default;
    };

    TrafficModel(const FrameRing& ring, int attempts, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

    void setFilter(Filter filter);
    Filter filter() const { return filter_; }
    // Drops the rows the ring no longer holds and adds the new ones.
    void update();
    const FrameRecord& record(int row) const { return ring_.bySeq(rows_[std::size_t(row)]); }
    bool accepts(const FrameRecord& r) const;

  private:
    const FrameRing& ring_;
    int attempts_;
    Filter filter_;
    std::deque<std::uint64_t> rows_;   // the shown events' sequence numbers
    std::uint64_t seenEnd_ = 0;        // the ring's end at the last update
    std::vector<std::uint64_t> added_; // an update's new rows (kept: no allocation each time)
    mutable WallTimeTexts wallTimes_;
};

} // namespace kv

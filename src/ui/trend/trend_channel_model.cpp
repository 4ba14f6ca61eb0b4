/*
 * Serves the trend channels to a Qt view as a flat table, with the row number used directly as the
 * channel index. Two pieces of state lie behind it: one tick per channel, and the newest sample,
 * absent until setLatest() is first called. A tick made in the view arrives through setData(),
 * which hands it to setChecked(), so ticks set by the view and by other code share one path that
 * stores, repaints and signals. checkedChannels() then reads the ticks back as indices.
 */
#include "ui/trend/trend_channel_model.h"

#include "trend/trend_record_format.h"

namespace kv {

TrendChannelModel::TrendChannelModel(QObject* parent) : QAbstractTableModel(parent) {}

int TrendChannelModel::rowCount(const QModelIndex& parent) const {
    // A valid parent means a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : int(kTrendChannelCount);
}

int TrendChannelModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TrendChannelModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const auto row = static_cast<std::size_t>(index.row());
    const MeterQuantity& c = trendChannel(row);
    switch (index.column()) {
    case Name:
        if (role == Qt::DisplayRole) return c.caption;
        if (role == Qt::CheckStateRole) return checked_[row] ? Qt::Checked : Qt::Unchecked;
        break;
    case Value:
        // Before the first sample the test fails and the cell falls through to the empty QVariant
        // below.
        if (role == Qt::DisplayRole && latest_)
            return QString::fromLatin1(trendValueText((*latest_)[row]));
        if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case Unit:
        if (role == Qt::DisplayRole) return c.unit;
        break;
    default:
        break;
    }
    return {};
}

bool TrendChannelModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != Name || role != Qt::CheckStateRole) return false;
    // setChecked() does the signalling; an unchanged tick still counts as accepted and returns
    // true.
    setChecked(static_cast<std::size_t>(index.row()), value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

Qt::ItemFlags TrendChannelModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.column() == Name) f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant TrendChannelModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Name:
        return tr("Channel");
    case Value:
        return tr("Value");
    case Unit:
        return tr("Unit");
    default:
        return {};
    }
}

void TrendChannelModel::setChecked(std::size_t channel, bool on) {
    // at() throws on a channel out of range, which also covers the plain index below. An equal
    // value returns without signals, so a listener that sets the same tick again starts no loop.
    if (checked_.at(channel) == on) return;
    checked_[channel] = on;
    const QModelIndex i = index(int(channel), Name);
    emit dataChanged(i, i, {Qt::CheckStateRole});
    emit checkedChanged();
}

std::vector<std::size_t> TrendChannelModel::checkedChannels() const {
    std::vector<std::size_t> out;
    for (std::size_t c = 0; c < kTrendChannelCount; ++c)
        if (checked_[c]) out.push_back(c);
    return out;
}

void TrendChannelModel::setLatest(const TrendSample& sample) {
    latest_ = sample;
    emit dataChanged(index(0, Value), index(int(kTrendChannelCount) - 1, Value), {Qt::DisplayRole});
}

} // namespace kv

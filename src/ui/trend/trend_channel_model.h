/*
 * Declares a table model that owns its ticks and a copy of the latest sample, so a view needs
 * nothing else to draw a row.
 */
#pragma once

#include "trend/trend_channels.h"

#include <QAbstractTableModel>
#include <array>
#include <optional>
#include <vector>

namespace kv {

// The trend's channels as a list to tick: name (checkable), latest value, unit.
class TrendChannelModel final : public QAbstractTableModel {
    Q_OBJECT
  public:
    // Columns in display order; ColumnCount must stay last, as its value is the number of columns.
    enum Column { Name, Value, Unit, ColumnCount };

    explicit TrendChannelModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void setChecked(std::size_t channel, bool on);
    bool isChecked(std::size_t channel) const { return checked_.at(channel); }
    // The ticked channels in channel order.
    std::vector<std::size_t> checkedChannels() const;
    void setLatest(const TrendSample& sample);

  signals:
    // Carries no arguments: it follows a real change of one tick, and listeners fetch the new set
    // with checkedChannels().
    void checkedChanged();

  private:
    // The braces matter: they start every channel unticked.
    std::array<bool, kTrendChannelCount> checked_{};
    std::optional<TrendSample> latest_;
};

} // namespace kv

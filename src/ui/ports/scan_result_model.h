/*
 * Declares the table model over a growing list of scan hits, filled by append() and emptied by
 * clear().
 */
#pragma once

#include "ports/meter_scan.h"

#include <QAbstractTableModel>
#include <vector>

namespace kv {

// The meters a search found: address, baud, stop bits, serial, response time.
class ScanResultModel final : public QAbstractTableModel {
    Q_OBJECT
  public:
    // Columns comes last, so its value is the number of columns; a new column goes before it.
    enum Column { Address, Baud, StopBits, Serial, Response, Columns };

    using QAbstractTableModel::QAbstractTableModel;

    void clear();
    void append(const ScanHit& hit);
    // The row must exist. The reference holds only until the next append() or clear().
    const ScanHit& hit(int row) const { return hits_[static_cast<std::size_t>(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

  private:
    std::vector<ScanHit> hits_;
};

} // namespace kv

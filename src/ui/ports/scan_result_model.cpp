/*
 * Keeps the scan's hits in the order they arrive and presents them as a read-only table, one row a
 * hit. Changes to the list are bracketed by the model's begin and end calls, so attached views
 * stay in step with it.
 */
#include "ui/ports/scan_result_model.h"

namespace kv {

void ScanResultModel::clear() {
    beginResetModel();
    hits_.clear();
    endResetModel();
}

void ScanResultModel::append(const ScanHit& hit) {
    // The new row's index is the count before the insertion, and views must hear of it before the
    // vector grows.
    const int row = rowCount();
    beginInsertRows({}, row, row);
    hits_.push_back(hit);
    endInsertRows();
}

int ScanResultModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, so a valid parent counts zero.
    return parent.isValid() ? 0 : static_cast<int>(hits_.size());
}

int ScanResultModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Columns;
}

QVariant ScanResultModel::data(const QModelIndex& index, int role) const {
    // hit() does not check its index, so a row past the end stops here.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role == Qt::TextAlignmentRole)
        return index.column() == Serial ? QVariant() : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    const ScanHit& h = hit(index.row());
    switch (index.column()) {
    case Address:
        return h.at.address;
    case Baud:
        return h.at.baud;
    case StopBits:
        return h.at.stopBits;
    case Serial:
        // A nonzero exception code takes the serial's place: the meter answered, but with a
        // refusal.
        return h.exceptionCode ? tr("(refused the read: exception %1)").arg(h.exceptionCode)
                               : h.serial;
    case Response:
        // Microseconds to milliseconds with one decimal: 12340 shows as 12.3.
        return QString::number(static_cast<double>(h.responseUs) / 1000.0, 'f', 1);
    default:
        return {};
    }
}

QVariant ScanResultModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case Address:
        return tr("Address");
    case Baud:
        return tr("Baud");
    case StopBits:
        return tr("Stop bits");
    case Serial:
        return tr("Serial");
    case Response:
        return tr("Response (ms)");
    default:
        return {};
    }
}

} // namespace kv

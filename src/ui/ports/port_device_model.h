#pragma once

#include "ports/port_devices.h"

#include <QAbstractTableModel>
#include <QMap>
#include <vector>

namespace kv {

// The devices found, one row each, with the port number each is assigned to;
// assignments whose device is not connected follow as rows of their own.
class PortDeviceModel final : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { Port, Location, Description, Manufacturer, Serial, VidPid, StableName, Columns };

    using QAbstractTableModel::QAbstractTableModel;

    // Returns false (and changes nothing) when both are as shown already.
    bool setContents(std::vector<PortDevice> devices, QMap<int, QString> assignments);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

    // The stable name of a row; empty outside the rows.
    QString stableNameAt(int row) const;
    // The port number a row's device is assigned to, or 0.
    int portAt(int row) const;

  private:
    struct Row {
        PortDevice device;
        bool connected = true;
    };
    std::vector<PortDevice> devices_;
    QMap<int, QString> assignments_;
    std::vector<Row> rows_;
};

} // namespace kv

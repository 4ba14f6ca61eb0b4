/*
 * Turns the devices found and the stored port assignments into the rows of one table.
 * setContents() rebuilds the rows from both: connected devices first, in order of location, then
 * assigned names that match none of them. The port number is not kept in a row; data() looks it up
 * through portAt(), which compares the row's stable name with the assignments.
 */
#include "ui/ports/port_device_model.h"

#include "modbus/network_address.h"

#include <algorithm>

namespace kv {

bool PortDeviceModel::setContents(std::vector<PortDevice> devices, QMap<int, QString> assignments) {
    // Sorted before the comparison, so the same devices reported in another order do not count as
    // a change and the view keeps its selection.
    std::sort(devices.begin(), devices.end(), [](const PortDevice& a, const PortDevice& b) {
        return a.systemLocation < b.systemLocation;
    });
    if (devices == devices_ && assignments == assignments_ && !rows_.empty()) return false;
    beginResetModel();
    devices_ = std::move(devices);
    assignments_ = std::move(assignments);
    rows_.clear();
    for (const PortDevice& d : devices_)
        rows_.push_back({d, true});
    for (const QString& stable : assignments_) {
        // The search covers the absent rows added so far too, so one missing device assigned to
        // ports 3 and 5 gets a single row.
        const bool present = std::any_of(rows_.begin(), rows_.end(), [&](const Row& r) {
            return stableName(r.device) == stable || r.device.systemLocation == stable;
        });
        if (!present) {
            PortDevice absent;
            absent.systemLocation = stable;
            // A gateway's address is no device to find: it is never "not connected".
            const DeviceNameParse net = parseDeviceName(stable);
            absent.description = net.kind != DeviceNameParse::Kind::Network ? tr("(not connected)")
                                 : net.address.framing == NetworkFraming::ModbusTcp
                                     ? tr("(network address, Modbus TCP gateway)")
                                     : tr("(network address, RTU over TCP gateway)");
            rows_.push_back({absent, false});
        }
    }
    endResetModel();
    return true;
}

int PortDeviceModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int PortDeviceModel::columnCount(const QModelIndex& parent) const {
    // Columns stands last in the enum, so its value is the number of columns, 7; a new column goes
    // before it.
    return parent.isValid() ? 0 : Columns;
}

QString PortDeviceModel::stableNameAt(int row) const {
    // Row -1, which the dialog passes when nothing is selected, gives an empty name.
    if (row < 0 || row >= rowCount()) return {};
    return stableName(rows_[static_cast<std::size_t>(row)].device);
}

int PortDeviceModel::portAt(int row) const {
    const QString stable = stableNameAt(row);
    if (stable.isEmpty()) return 0;
    // The map runs in rising port order, so a device assigned to ports 3 and 5 shows 3.
    for (auto it = assignments_.cbegin(); it != assignments_.cend(); ++it)
        if (it.value() == stable) return it.key();
    return 0;
}

QVariant PortDeviceModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole) return {};
    const Row& r = rows_[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
    case Port:
        if (const int n = portAt(index.row())) return QString::number(n);
        return QString();
    case Location:
        // A gateway's address is where the port goes, connected or not.
        return r.connected || isNetworkDeviceName(r.device.systemLocation) ? r.device.systemLocation
                                                                           : QString();
    case Description:
        return r.device.description;
    case Manufacturer:
        return r.device.manufacturer;
    case Serial:
        return r.device.serialNumber;
    case VidPid:
        return vidPidText(r.device);
    case StableName:
        // An absent row knows only the assigned name, which setContents() put in its
        // systemLocation.
        return r.connected ? r.device.byIdPath : r.device.systemLocation;
    default:
        return {};
    }
}

QVariant PortDeviceModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case Port:
        return tr("Port");
    case Location:
        return tr("Device");
    case Description:
        return tr("Description");
    case Manufacturer:
        return tr("Manufacturer");
    case Serial:
        return tr("Serial number");
    case VidPid:
        return tr("VID:PID");
    case StableName:
        return tr("Stable name (/dev/serial/by-id)");
    default:
        return {};
    }
}

} // namespace kv

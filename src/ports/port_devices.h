#pragma once

#include <QMap>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace kv {

// One serial device the system offers, as QSerialPortInfo describes it.
struct PortDevice {
    QString systemLocation; // /dev/ttyUSB0, \\.\COM5
    QString description;
    QString manufacturer;
    QString serialNumber;
    std::optional<quint16> vendorId;
    std::optional<quint16> productId;
    // The /dev/serial/by-id/... link that names this device, where one exists:
    // it stays the same when the adapter comes back under another ttyUSB number.
    QString byIdPath;
    bool operator==(const PortDevice&) const = default;
};

// The name an assignment keeps: the by-id link where there is one, otherwise
// the system location. Both open the device.
QString stableName(const PortDevice& device);
// "0403:6001", or empty for a device that is not on USB.
QString vidPidText(const PortDevice& device);
// The by-id link (`links`: link path -> the device it points at) that names
// `systemLocation`; empty when none does.
QString byIdPathFor(const QString& systemLocation, const QMap<QString, QString>& links);

// Lists the devices; tests put a fixed list behind it.
using PortDeviceSource = std::function<std::vector<PortDevice>()>;
// The devices of this machine (QSerialPortInfo and /dev/serial/by-id).
std::vector<PortDevice> systemPortDevices();

} // namespace kv

/*
 * Lists the serial ports Qt reports and pairs each with the /dev/serial/by-id link whose target
 * equals its system location. The links are read once per listing, then searched for each port. A
 * port without a match keeps an empty by-id path, and its stable name falls back to the system
 * location.
 */
#include "ports/port_devices.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

namespace kv {

QString stableName(const PortDevice& device) {
    return device.byIdPath.isEmpty() ? device.systemLocation : device.byIdPath;
}

QString vidPidText(const PortDevice& device) {
    if (!device.vendorId || !device.productId) return {};
    return QStringLiteral("%1:%2")
        .arg(*device.vendorId, 4, 16, QLatin1Char('0'))
        .arg(*device.productId, 4, 16, QLatin1Char('0'));
}

QString byIdPathFor(const QString& systemLocation, const QMap<QString, QString>& links) {
    // The map iterates in key order, so when several links lead to one device the path that sorts
    // first wins each time.
    for (auto it = links.cbegin(); it != links.cend(); ++it)
        if (it.value() == systemLocation) return it.key();
    return {};
}

namespace {

QMap<QString, QString> byIdLinks() {
    QMap<QString, QString> links;
    const QDir dir(QStringLiteral("/dev/serial/by-id"));
    // QDir::System is needed because the links lead to device nodes, which Files alone leaves out.
    // A missing directory gives an empty list.
    for (const QFileInfo& link :
         dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        if (link.isSymLink()) links.insert(link.absoluteFilePath(), link.canonicalFilePath());
    return links;
}

} // namespace

std::vector<PortDevice> systemPortDevices() {
    const QMap<QString, QString> links = byIdLinks();
    std::vector<PortDevice> devices;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        PortDevice d;
        d.systemLocation = info.systemLocation();
        d.description = info.description();
        d.manufacturer = info.manufacturer();
        d.serialNumber = info.serialNumber();
        if (info.hasVendorIdentifier()) d.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier()) d.productId = info.productIdentifier();
        d.byIdPath = byIdPathFor(d.systemLocation, links);
        devices.push_back(d);
    }
    return devices;
}

} // namespace kv

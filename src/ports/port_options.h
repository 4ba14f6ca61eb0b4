#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace kv {

// The values of --port options ("3=/dev/ttyUSB0"): the device for each port
// number, or an error naming the value that is not understood. A later value
// for the same number wins.
struct PortOptions {
    QMap<int, QString> devices;
    QString error;
};
PortOptions parsePortOptions(const QStringList& values);

} // namespace kv

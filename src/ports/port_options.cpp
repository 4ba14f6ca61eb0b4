/*
 * Turns values such as "3=/dev/ttyUSB0" into a map from port number to device, stopping at the
 * first value it cannot read. Entries stored before that value stay in the map, so only the error
 * text tells failure from success.
 */
#include "ports/port_options.h"

#include "ports/port_assignments.h"

namespace kv {

PortOptions parsePortOptions(const QStringList& values) {
    PortOptions out;
    for (const QString& value : values) {
        // Only the first '=' splits, so a device path may hold another.
        const qsizetype eq = value.indexOf(QLatin1Char('='));
        bool ok = false;
        const int n = eq > 0 ? value.left(eq).trimmed().toInt(&ok) : 0;
        const QString device = eq > 0 ? value.mid(eq + 1).trimmed() : QString();
        if (!ok || n < PortAssignments::kFirstPort || n > PortAssignments::kLastPort) {
            out.error = QStringLiteral("--port %1: give a port number 1 to 16, then '=' and the "
                                       "device, e.g. --port 3=/dev/ttyUSB0")
                            .arg(value);
            return out;
        }
        if (device.isEmpty()) {
            out.error =
                QStringLiteral("--port %1: the device is missing, e.g. --port %2=/dev/ttyUSB0")
                    .arg(value)
                    .arg(n);
            return out;
        }
        out.devices.insert(n, device);
    }
    return out;
}

} // namespace kv

#pragma once

#include "modbus/open_failure.h"

#include <QSerialPort>

namespace kv {

// QSerialPort reports a refused access, a lock file of another program and a
// port held in exclusive mode all as PermissionError. This looks at the
// device, the lock files and the process to tell them apart.
OpenFailure probeOpenFailure(QSerialPort::SerialPortError error, const QString& device,
                             const QString& systemText);

} // namespace kv

#pragma once

#include <QByteArray>
#include <QString>

namespace kv {

// The lock file QSerialPort takes for `device` is "LCK.." followed by the
// device's name below /dev, '/' turned into '_'.
QString lockFileName(const QString& device);

// The live process a lock file's bytes name ("pid\nprogram\n..."), as
// "program, process pid"; empty when the bytes name none, when `ownPid`
// holds it, or when `isAlive` says the process is gone.
QString lockHolder(const QByteArray& lockFile, qint64 ownPid,
                   bool (*isAlive)(qint64 pid) = nullptr);

} // namespace kv

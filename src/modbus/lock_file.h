#pragma once

#include <QByteArray>
#include <QString>

namespace kv {

// The folders QSerialPort keeps its lock files in, in the order it tries them
// (the first readable one that holds the file or may take it).
inline constexpr const char* kSerialLockFolders[] = {
    "/var/lock", "/etc/locks", "/var/spool/locks",  "/var/spool/uucp",
    "/tmp",      "/var/tmp",   "/var/lock/lockdev", "/run/lock"};

// The lock file QSerialPort takes for `device` is "LCK.." followed by the
// device's name below /dev, '/' turned into '_'.
QString lockFileName(const QString& device);

// The live process a lock file's bytes name ("pid\nprogram\n..."), as
// "program, process pid"; empty when the bytes name none, when `ownPid`
// holds it, or when `isAlive` says the process is gone.
QString lockHolder(const QByteArray& lockFile, qint64 ownPid,
                   bool (*isAlive)(qint64 pid) = nullptr);

} // namespace kv

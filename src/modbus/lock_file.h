#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class QLockFile;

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

// The device a path names, symbolic links followed (a by-id name and
// /dev/ttyUSB0 are one adapter); the path itself when it names nothing.
QString resolvedDevicePath(const QString& device);

// The lock file name for a character device by its device number, so that
// two nodes of one device share it: "LCK.rdev.<major>.<minor>".
QString deviceNumberLockName(unsigned major, unsigned minor);

// The lock of a device by its number, held while the port is open; it sits
// beside QSerialPort's own lock file, which goes by the device's name.
class DeviceNumberLock {
  public:
    DeviceNumberLock();
    ~DeviceNumberLock();
    DeviceNumberLock(const DeviceNumberLock&) = delete;
    DeviceNumberLock& operator=(const DeviceNumberLock&) = delete;

    // False when another live process holds the device; `holder` then names
    // it as lockHolder() does. True for what is not a character device, and
    // when no lock folder may be written (QSerialPort's lock decides then).
    bool take(const QString& device, QString& holder);
    void release();

  private:
    std::unique_ptr<QLockFile> lock_;
};

} // namespace kv

/*
 * Names serial device locks, reads who holds them, and takes a lock keyed by device number. Taking
 * one goes from the path to the device's major and minor numbers, then through the lock folders in
 * order until one gives a lock or shows that another holder has it. The lock object belongs to
 * DeviceNumberLock and lasts until release, the next take or destruction.
 */
#include "modbus/lock_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QLockFile>
#include <algorithm>
#include <chrono>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace kv {

// "/dev/ttyUSB0" becomes "LCK..ttyUSB0" and "/dev/pts/3" becomes "LCK..pts_3".
QString lockFileName(const QString& device) {
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
    name.replace(u'/', u'_');
    return QStringLiteral("LCK..") + name;
}

QString lockHolder(const QByteArray& lockFile, qint64 ownPid, bool (*isAlive)(qint64 pid)) {
    const QList<QByteArray> lines = lockFile.split('\n');
    bool ok = false;
    // value() yields an empty array for a missing line, so an empty file fails the number
    // conversion instead of indexing out of range.
    const qint64 pid = lines.value(0).trimmed().toLongLong(&ok);
    if (!ok || pid <= 0 || pid == ownPid || (isAlive && !isAlive(pid))) return {};
    // A program name is one printable line; anything else is not shown.
    QString program = QString::fromLocal8Bit(lines.value(1).trimmed()).left(64);
    if (!std::all_of(program.cbegin(), program.cend(), [](QChar c) { return c.isPrint(); }))
        program.clear();
    return program.isEmpty() ? QStringLiteral("process %1").arg(pid)
                             : QStringLiteral("%1, process %2").arg(program).arg(pid);
}

QString resolvedDevicePath(const QString& device) {
    // canonicalFilePath() is empty when the path does not exist.
    const QString canonical = QFileInfo(device).canonicalFilePath();
    return canonical.isEmpty() ? device : canonical;
}

QString deviceNumberLockName(unsigned major, unsigned minor) {
    return QStringLiteral("LCK.rdev.%1.%2").arg(major).arg(minor);
}

// Defined here because the header only forward-declares QLockFile, and unique_ptr needs the
// complete type to delete it.
DeviceNumberLock::DeviceNumberLock() = default;
DeviceNumberLock::~DeviceNumberLock() = default;

bool DeviceNumberLock::take(const QString& device, QString& holder) {
    // Any earlier lock goes first, so one object holds at most one device, and a failed take
    // leaves it holding none.
    release();
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(QFile::encodeName(device).constData(), &st) != 0 || !S_ISCHR(st.st_mode))
        return true;
    const QString name = deviceNumberLockName(major(st.st_rdev), minor(st.st_rdev));
    for (const char* dir : kSerialLockFolders) {
        const QByteArray folder(dir);
        // Creating a file in a folder needs both write and search permission.
        if (::access(folder.constData(), W_OK | X_OK) != 0) continue;
        auto lock = std::make_unique<QLockFile>(QFile::decodeName(folder) + u'/' + name);
        // Stale once its process is gone (QLockFile checks that only with a
        // stale time); an adapter may stay open for years.
        lock->setStaleLockTime(std::chrono::hours(24 * 365 * 20));
        // A timeout of 0 tries without waiting for the holder.
        if (lock->tryLock(0)) {
            lock_ = std::move(lock);
            return true;
        }
        // Only LockFailedError means that someone holds the lock; other errors concern this
        // folder, so the next one is tried.
        if (lock->error() != QLockFile::LockFailedError) continue; // cannot be written here
        qint64 pid = 0;
        QString host;
        QString app;
        lock->getLockInfo(&pid, &host, &app);
        // The pid and program are laid out as lock file lines for lockHolder(). An own pid of -1
        // matches no process, so a lock held elsewhere in this same process is reported too.
        holder = lockHolder(QByteArray::number(pid) + '\n' + app.toLocal8Bit() + '\n', -1);
        if (holder.isEmpty()) holder = QStringLiteral("another process");
        return false;
    }
#else
    Q_UNUSED(device);
    Q_UNUSED(holder);
#endif
    return true;
}

void DeviceNumberLock::release() {
    if (lock_) lock_->unlock();
    lock_.reset();
}

} // namespace kv

/*
 * Finds out why a serial port did not open and collects the facts for the error text. On Unix a
 * permission error from QSerialPort can also stand for a port in use, so the device is opened once
 * more and errno decides. A refusal leads to the user and group lookups, a busy port to the search
 * of the lock files. The result describes the moment of the probe, so it belongs right after the
 * failed open.
 */
#include "modbus/open_failure_probe.h"

#include "modbus/lock_file.h"

#include <QFile>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#endif

namespace kv {

#ifdef Q_OS_UNIX
namespace {

// Signal 0 delivers nothing and only tests whether the process exists; EPERM means it does, but
// belongs to another user.
bool processAlive(qint64 pid) {
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

QString findLockHolder(const QString& device) {
    const QString name = lockFileName(device);
    for (const char* dir : kSerialLockFolders) {
        QFile file(QLatin1String(dir) + u'/' + name);
        if (!file.open(QIODevice::ReadOnly)) continue;
        // A lock file that yields no holder does not end the search; the next folder is tried.
        const QString holder = lockHolder(file.read(4096), ::getpid(), processAlive);
        if (!holder.isEmpty()) return holder;
    }
    return {};
}

void addPermissionFacts(OpenFailure& f, const QByteArray& path) {
    f.isRoot = ::geteuid() == 0;
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) return;
    // Both bits have to be set: mode 0660 passes, 0640 does not.
    f.groupMayReadWrite = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    const group* g = ::getgrgid(st.st_gid);
    if (!g) return;
    f.groupName = QString::fromLocal8Bit(g->gr_name);
    // With size 0 getgroups only returns the count; should it fail with -1, the list stays empty.
    std::vector<gid_t> mine(static_cast<std::size_t>(std::max(0, ::getgroups(0, nullptr))));
    const int n = ::getgroups(static_cast<int>(mine.size()), mine.data());
    // The effective group is tested apart, since getgroups need not include it.
    f.inGroupNow = ::getegid() == st.st_gid;
    for (int i = 0; i < n; ++i)
        f.inGroupNow = f.inGroupNow || mine[static_cast<std::size_t>(i)] == st.st_gid;
    if (const passwd* me = ::getpwuid(::getuid())) {
        // A group's member list usually leaves out users who have it as their primary group, so
        // pw_gid is compared first.
        f.listedInGroup = me->pw_gid == st.st_gid;
        for (char** member = g->gr_mem; member && *member; ++member)
            f.listedInGroup = f.listedInGroup || qstrcmp(*member, me->pw_name) == 0;
    }
}

} // namespace
#endif

OpenFailure probeOpenFailure(QSerialPort::SerialPortError error, const QString& device,
                             const QString& systemText) {
    OpenFailure f;
    f.device = device;
    f.systemText = systemText;
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        f.cause = OpenFailure::Cause::NoDevice;
        return f;
    case QSerialPort::PermissionError:
        break;
    default:
        return f;
    }
#ifdef Q_OS_UNIX
    // O_NONBLOCK below lets the open return without waiting for a carrier, and O_NOCTTY keeps the
    // device from becoming the controlling terminal.
    const QByteArray path = QFile::encodeName(device);
    // Asking the system once more gives its own reason. The probe succeeds
    // only when a lock file stopped QSerialPort, and then closes at once.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const int reason = fd < 0 ? errno : 0;
    if (fd >= 0) ::close(fd);
    if (reason == EACCES || reason == EPERM || reason == EROFS) {
        f.cause = OpenFailure::Cause::PermissionDenied;
        addPermissionFacts(f, path);
        return f;
    }
    if (reason == ENOENT || reason == ENODEV || reason == ENXIO) {
        f.cause = OpenFailure::Cause::NoDevice;
        return f;
    }
    f.cause = OpenFailure::Cause::InUse; // EBUSY (exclusive mode) or a lock file
    f.holder = findLockHolder(device);
#else
    f.cause = OpenFailure::Cause::InUse; // Windows opens a COM port for one program only
#endif
    return f;
}

} // namespace kv

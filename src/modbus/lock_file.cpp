#include "modbus/lock_file.h"

#include <QList>
#include <algorithm>

namespace kv {

QString lockFileName(const QString& device) {
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
    name.replace(u'/', u'_');
    return QStringLiteral("LCK..") + name;
}

QString lockHolder(const QByteArray& lockFile, qint64 ownPid, bool (*isAlive)(qint64 pid)) {
    const QList<QByteArray> lines = lockFile.split('\n');
    bool ok = false;
    const qint64 pid = lines.value(0).trimmed().toLongLong(&ok);
    if (!ok || pid <= 0 || pid == ownPid || (isAlive && !isAlive(pid))) return {};
    // A program name is one printable line; anything else is not shown.
    QString program = QString::fromLocal8Bit(lines.value(1).trimmed()).left(64);
    if (!std::all_of(program.cbegin(), program.cend(), [](QChar c) { return c.isPrint(); }))
        program.clear();
    return program.isEmpty() ? QStringLiteral("process %1").arg(pid)
                             : QStringLiteral("%1, process %2").arg(program).arg(pid);
}

} // namespace kv

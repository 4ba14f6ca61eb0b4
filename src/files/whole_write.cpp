/*
 * Writes straight to the file descriptor so that errno still holds the real reason when a write
 * fails; saveWhole() wraps this in a temporary file that replaces the target only after write,
 * sync and commit succeed.
 */
#include "files/whole_write.h"

#include <QDir>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace kv {

namespace {
QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}
} // namespace

std::optional<QString> writeWhole(QFileDevice& file, const QByteArray& bytes) {
    const int fd = file.handle();
    if (fd < 0) return file.errorString();
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        // A signal interrupted the call before anything was written, so the same range is tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return systemReason(errno);
        if (n == 0) return systemReason(ENOSPC); // nothing taken and no reason given
        // A write may take fewer bytes than asked: if 4096 of 10000 go out, the next round offers
        // the remaining 5904.
        done += n;
    }
    return std::nullopt;
}

std::optional<QString> saveWhole(const QString& path, const QByteArray& bytes) {
    const auto failed = [&path](const QString& reason) {
        return QStringLiteral("Cannot save to %1: %2").arg(QDir::toNativeSeparators(path), reason);
    };
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return failed(file.errorString());
    if (const std::optional<QString> reason = writeWhole(file, bytes)) {
        file.cancelWriting();
        return failed(*reason);
    }
    // EINVAL means the descriptor does not support syncing, which is not treated as a failed save.
    if (::fsync(file.handle()) != 0 && errno != EINVAL) {
        // Copied first because cancelWriting() may change errno.
        const int error = errno;
        file.cancelWriting();
        return failed(systemReason(error));
    }
    if (!file.commit()) return failed(file.errorString());
    return std::nullopt;
}

} // namespace kv

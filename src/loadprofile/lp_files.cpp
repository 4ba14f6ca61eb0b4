#include "loadprofile/lp_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kv {

bool lpAppendToFile(LpFiles& files, const QString& folder, const QString& path,
                    const QByteArray& bytes, QString& error) {
    if (!files.folderExists(folder) && !files.createFolder(folder, error)) return false;
    return files.append(path, bytes, error);
}

bool QtLpFiles::folderExists(const QString& path) {
    return QFileInfo(path).isDir();
}

bool QtLpFiles::fileExists(const QString& path) {
    return QFileInfo(path).isFile();
}

bool QtLpFiles::createFolder(const QString& path, QString& error) {
    if (QDir().mkpath(path)) return true;
    error = QFileInfo(path).exists() ? QStringLiteral("a file of that name is in the way")
                                     : QStringLiteral("the folder cannot be created");
    return false;
}

bool QtLpFiles::append(const QString& path, const QByteArray& bytes, QString& error) {
    QFile file(path);
    const bool isNew = !QFileInfo::exists(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        error = file.errorString();
        return false;
    }
    const qint64 before = file.size();
    const bool sequential = file.isSequential();
    // Unbuffered, and the rest written again after a short write: a full disk
    // then fails a write call of its own, which keeps the system's reason
    // (a buffered close, or a short write, reports only "Unknown error").
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) break;
        done += n;
    }
    const bool written = done == bytes.size();
    if (!written) error = file.errorString();
    file.close();
    if (written && file.error() == QFileDevice::NoError) return true;
    if (written) error = file.errorString();
    // A full disk may have taken part of the lines; cut them off so that a
    // resumed download writes each interval exactly once.
    // A file this write made holds nothing then: it goes, so that no empty
    // file is taken for a download.
    if (isNew && !sequential)
        file.remove();
    else if (!sequential)
        file.resize(before);
    return false;
}

} // namespace kv

#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace kvtest {

inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file without its first line (the date and time of the download's start).
inline QByteArray withoutDateLine(const QByteArray& bytes) {
    return bytes.mid(bytes.indexOf("\r\n") + 2);
}

// Record lines after the header pair, when the file ends with a whole line.
inline int recordLines(const QByteArray& bytes) {
    return int(bytes.count("\r\n")) - 2;
}

} // namespace kvtest

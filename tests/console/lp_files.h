#pragma once

#include "file_size_limit.h" // fileBytes

#include <QByteArray>
#include <QString>

namespace kvtest {

// The file without its first line (the date and time of the download's start).
inline QByteArray withoutDateLine(const QByteArray& bytes) {
    return bytes.mid(bytes.indexOf("\r\n") + 2);
}

// Record lines after the header pair, when the file ends with a whole line.
inline int recordLines(const QByteArray& bytes) {
    return int(bytes.count("\r\n")) - 2;
}

} // namespace kvtest

#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

class QFileDevice;

namespace kv {

// Writes all of `bytes` to the open, unbuffered file `file`, write by write.
// On failure returns the system's reason ("No space left on device", "File
// too large"); Qt's own buffered writes lose it on a short write, report
// "Unknown error", and a QSaveFile may even commit the cut file.
std::optional<QString> writeWhole(QFileDevice& file, const QByteArray& bytes);

// Saves `bytes` as the whole new content of `path`: a temporary file beside
// it, renamed over it once every byte is on disk, so a failed save leaves the
// old file. The error names the file and the system's reason.
std::optional<QString> saveWhole(const QString& path, const QByteArray& bytes);

} // namespace kv

#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace kv {

// How far a download's file got: its header pair, then one line for each
// interval saved, in order from the first.
struct LpFileProgress {
    int records = 0;          // whole record lines after the header pair
    qsizetype wholeBytes = 0; // the bytes up to and including the last whole line
};

struct LpFileProgressResult {
    std::optional<LpFileProgress> progress;
    QString error; // names the line and what is wrong with it
};

// Reads the bytes of a download's file (CR LF lines) and checks it against
// the column line the download would write now (`columnLine`, without its
// line end). A last line without its line end is not counted: it was cut
// off, and `wholeBytes` ends before it.
LpFileProgressResult lpFileProgress(const QByteArray& bytes, const QByteArray& columnLine);

} // namespace kv

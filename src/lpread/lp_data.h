#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace kv {

// A load-profile file as read: one section per pair of header lines (a file
// grows by a pair each time a download of the same group starts on the same
// day), each with its own channels.
struct LpSection {
    int headerLine = 0;   // 1-based line of the "Date : " line; 0 when the file had none
    QString headerDate;   // the text after "Date : "
    int columnLine = 0;   // 1-based line of the "Date,Time,…" line; 0 when the file had none
    QStringList channels; // column names after Date and Time, as written
    // One entry per record line, in file order.
    std::vector<std::int64_t> times; // seconds since 1970-01-01 00:00:00 of the meter's clock
    std::vector<int> lines;          // 1-based line of each record
    std::vector<double> values;      // row-major: rows x channels.size()

    qsizetype rowCount() const { return static_cast<qsizetype>(times.size()); }
    double value(qsizetype row, qsizetype channel) const {
        return values[static_cast<std::size_t>(row * channels.size() + channel)];
    }
};

struct LpData {
    std::vector<LpSection> sections;
    // Things the reader passed over without losing the rest, each naming its line.
    QStringList warnings;
};

struct LpReadResult {
    LpData data;
    QString error; // empty when the file was read; names the file and the line otherwise
    bool ok() const { return error.isEmpty(); }
};

} // namespace kv

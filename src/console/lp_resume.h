#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace kv::console {

// How a download began, kept beside its file (FILE.resume) so that a later
// --resume goes on with the same intervals of the same meter's group, never
// one that would leave a gap or repeat intervals.
struct LpResumeRecord {
    int from = 1;     // the first interval of the file, 1-based
    int group = 1;    // 1 or 2
    QString channels; // data counter and item codes, "8:1,2,3,4,5,7,9,11"
    QString serial;   // the meter's serial number
    int intervalMinutes = 0;
    bool operator==(const LpResumeRecord&) const = default;
};

QString lpResumePath(const QString& file);

// One JSON object on one line.
QByteArray lpResumeBytes(const LpResumeRecord& record);
std::optional<LpResumeRecord> parseLpResume(const QByteArray& bytes);

// What differs between the record of the file and the download asked for
// now, one text a difference ("--from 11, the file begins at interval 1").
QStringList lpResumeDifferences(const LpResumeRecord& file, const LpResumeRecord& now);

} // namespace kv::console

#pragma once

#include "lpread/lp_data.h"
#include "lpread/lp_tables.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace kv {

// Exports for other tools (pandas, spreadsheets): UTF-8, CR LF, '.' decimals,
// ISO 8601 timestamps of the meter's clock (2011-01-27T01:15:00), each
// interval once, sorted by time. A value the meter sent as no number is an
// empty field.

// "timestamp,<channel>,…" and one line per interval.
QByteArray lpTidyCsv(const LpTable& table);
// "timestamp,channel,value" and one line per interval and channel, every
// table of the file in one, sorted by time (then table and channel order).
QByteArray lpLongCsv(const std::vector<LpTable>& tables);

enum class LpExportFormat { Tidy, Long };

struct LpExportFile {
    QString path;
    QByteArray bytes;
};
// The files of an export. `base` is the path without ".csv": tidy gives
// <base>_tidy.csv, or <base>_tidy_1.csv, _2 … when the file holds several sets
// of channels; long gives <base>_long.csv.
std::vector<LpExportFile> lpExportFiles(const std::vector<LpTable>& tables, const QString& base,
                                        LpExportFormat format);
// `path` without a final ".csv" (any case).
QString lpExportBase(const QString& path);

struct LpExportResult {
    QStringList written;
    QString error; // empty on success
    // Lines of the input that were passed over, each naming the file and line.
    QStringList warnings;
};
// Writes the files of an export (each whole or not at all).
LpExportResult lpWriteExportFiles(const std::vector<LpExportFile>& files);
// The command line's export: reads the load-profile file `inputPath` and
// writes its export beside `outputBase` (empty: beside the input).
LpExportResult lpExportFile(const QString& inputPath, LpExportFormat format,
                            const QString& outputBase = {});

} // namespace kv

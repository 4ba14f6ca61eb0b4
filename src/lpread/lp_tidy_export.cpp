/*
 * Turns load-profile tables into CSV bytes and writes them to disk. lpExportFile runs the whole
 * chain: it reads the input, builds the tables, has lpExportFiles choose paths and contents, and
 * passes these to lpWriteExportFiles. The contents are built completely in memory before the first
 * file is opened, so an input that cannot be read leaves nothing written.
 */
#include "lpread/lp_tidy_export.h"

#include "loadprofile/lp_records.h"
#include "lpread/lp_data_reader.h"
#include "lpread/lp_timestamps.h"

#include <QSaveFile>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// RFC 4180 quoting for a name that holds a quote or a separator.
QByteArray field(const QString& text) {
    QByteArray b = text.toUtf8();
    if (!b.contains('"') && !b.contains(',') && !b.contains('\n') && !b.contains('\r')) return b;
    // Inner quotes are doubled before the outer ones are added, so a"b becomes "a""b".
    b.replace("\"", "\"\"");
    return '"' + b + '"';
}

// NaN adds nothing. The caller has already written the comma, so the field stays empty and later
// columns keep their place.
void appendValue(QByteArray& out, double v) {
    if (!std::isnan(v)) out += lpValueText(v).toLatin1();
}

void appendTime(QByteArray& out, std::int64_t t) {
    char buf[32];
    out.append(buf, lpIsoTimestamp(t, buf));
}

} // namespace

QByteArray lpTidyCsv(const LpTable& table) {
    QByteArray out = "timestamp";
    for (const QString& name : table.columnNames)
        out += ',' + field(name);
    out += "\r\n";
    const qsizetype width = table.channels.size();
    // An estimate to save regrowing: 21 is the 19 characters of a timestamp plus the line end, and
    // each channel gets 12 for its comma and value. Longer values still fit, as the array grows.
    out.reserve(out.size() + table.rowCount() * (21 + 12 * width));
    for (qsizetype r = 0; r < table.rowCount(); ++r) {
        appendTime(out, table.times[std::size_t(r)]);
        for (qsizetype c = 0; c < width; ++c) {
            out += ',';
            appendValue(out, table.value(r, c));
        }
        out += "\r\n";
    }
    return out;
}

QByteArray lpLongCsv(const std::vector<LpTable>& tables) {
    struct Ref {
        std::int64_t time;
        std::size_t table;
        qsizetype row;
    };
    std::vector<Ref> refs;
    for (std::size_t t = 0; t < tables.size(); ++t)
        for (qsizetype r = 0; r < tables[t].rowCount(); ++r)
            refs.push_back({tables[t].times[std::size_t(r)], t, r});
    // The references were added table by table, so a stable sort keeps the table order among equal
    // times.
    std::stable_sort(refs.begin(), refs.end(),
                     [](const Ref& a, const Ref& b) { return a.time < b.time; });
    // Names are quoted once here, as each is repeated on one line per interval.
    std::vector<std::vector<QByteArray>> names(tables.size());
    for (std::size_t t = 0; t < tables.size(); ++t)
        for (const QString& n : tables[t].columnNames)
            names[t].push_back(field(n));
    QByteArray out = "timestamp,channel,value\r\n";
    for (const Ref& ref : refs) {
        const LpTable& table = tables[ref.table];
        // One timestamp serves all channel lines of the row.
        char stamp[32];
        const int len = lpIsoTimestamp(ref.time, stamp);
        for (qsizetype c = 0; c < table.channels.size(); ++c) {
            out.append(stamp, len);
            out += ',' + names[ref.table][std::size_t(c)] + ',';
            appendValue(out, table.value(ref.row, c));
            out += "\r\n";
        }
    }
    return out;
}

QString lpExportBase(const QString& path) {
    return path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive) ? path.chopped(4) : path;
}

std::vector<LpExportFile> lpExportFiles(const std::vector<LpTable>& tables, const QString& base,
                                        LpExportFormat format) {
    std::vector<LpExportFile> files;
    // With no tables at all, the long format still gives one file holding the header line, while
    // the tidy format gives none.
    if (format == LpExportFormat::Long) {
        files.push_back({base + QStringLiteral("_long.csv"), lpLongCsv(tables)});
        return files;
    }
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const QString suffix = tables.size() == 1 ? QStringLiteral("_tidy.csv")
                                                  : QStringLiteral("_tidy_%1.csv").arg(t + 1);
        files.push_back({base + suffix, lpTidyCsv(tables[t])});
    }
    return files;
}

LpExportResult lpWriteExportFiles(const std::vector<LpExportFile>& files) {
    LpExportResult result;
    for (const LpExportFile& f : files) {
        // If commit is not reached, QSaveFile drops what was written and leaves a file already at
        // that path as it was. Files finished before a failure stay on disk and remain listed in
        // `written`.
        QSaveFile out(f.path);
        if (!out.open(QIODevice::WriteOnly) || out.write(f.bytes) != f.bytes.size() ||
            !out.commit()) {
            result.error = QObject::tr("%1: cannot be written: %2").arg(f.path, out.errorString());
            return result;
        }
        result.written << f.path;
    }
    return result;
}

LpExportResult lpExportFile(const QString& inputPath, LpExportFormat format,
                            const QString& outputBase) {
    const LpReadResult read = readLpDataFile(inputPath);
    if (!read.ok()) return {{}, read.error, {}};
    // Only the input path loses its ".csv"; a given base is used as it stands.
    const QString base = outputBase.isEmpty() ? lpExportBase(inputPath) : outputBase;
    LpExportResult result = lpWriteExportFiles(lpExportFiles(lpTables(read.data), base, format));
    // Set after writing, so the warnings are passed on even when a file could not be written.
    result.warnings = read.data.warnings;
    return result;
}

} // namespace kv

/*
 * Appends each log record to a file chosen by the record's date, as CSV rows or as a line-protocol
 * point. publish gets the file through openFor, which keeps the current one open until a record of
 * another date arrives, then writes and flushes. A failure leaves its text in error_, and the
 * record is not queued for another try.
 */
#include "logger/file_sink.h"

#include "logger/line_protocol.h"

#include <QDir>
#include <cstdio>

namespace kv::logger {

namespace {
QString csvCell(const QString& text) {
    // Quotes inside a quoted cell are doubled, so a,"b" becomes "a,""b""".
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n')) return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}
const QByteArray kCsvHeader = "time,serial,address,line,quantity,value,unit\n";
} // namespace

QByteArray tidyCsvRows(const LogRecord& r) {
    QByteArray out;
    const QString head = isoWithOffset(r.time) + u',' + csvCell(r.serial) + u',' +
                         QString::number(r.address) + u',' + csvCell(r.line) + u',';
    for (const Quantity& q : r.quantities) {
        if (!q.value) continue;
        out += (head + q.key + u',' + QString::number(double(*q.value), 'g', 9) + u',' +
                csvCell(q.unit) + u'\n')
                   .toUtf8();
    }
    return out;
}

FileSink::FileSink(FilesEntry entry) : entry_(std::move(entry)) {}

bool FileSink::openFor(const QDate& day) {
    // day_ is set before the open is known to succeed, so isOpen is tested too: after a failure
    // the next record of the same day tries again.
    if (file_.isOpen() && day == day_) return true;
    file_.close();
    day_ = day;
    if (!QDir().mkpath(entry_.directory)) {
        error_ = QStringLiteral("%1 cannot be made").arg(entry_.directory);
        return false;
    }
    const QString suffix =
        entry_.format == FileFormat::Csv ? QStringLiteral("csv") : QStringLiteral("lp");
    file_.setFileName(
        QDir(entry_.directory)
            .filePath(QStringLiteral("kv4870-%1.%2").arg(day.toString(Qt::ISODate), suffix)));
    // Has to be asked before the open, which creates a missing file. A file that already has
    // content, as after a restart, gets no second header.
    const bool fresh = !file_.exists() || file_.size() == 0;
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append)) {
        error_ = QStringLiteral("%1: %2").arg(file_.fileName(), file_.errorString());
        return false;
    }
    if (fresh && entry_.format == FileFormat::Csv) file_.write(kCsvHeader);
    return true;
}

void FileSink::publish(const LogRecord& r) {
    if (!openFor(r.time.date())) return;
    const QByteArray bytes = entry_.format == FileFormat::Csv ? tidyCsvRows(r) : lineProtocol(r);
    if (file_.write(bytes) != bytes.size()) error_ = file_.errorString();
    file_.flush();
}

void FileSink::close() {
    file_.close();
}

} // namespace kv::logger

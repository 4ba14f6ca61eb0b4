/*
 * Renders a log record as one line of text: measurement and tags, then fields, then the time,
 * parted by unescaped blanks.
 */
#include "logger/line_protocol.h"

namespace kv::logger {

namespace {
// Tag keys and values escape commas, equals signs, blanks and backslashes.
QString tag(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if (c == u',' || c == u'=' || c == u' ' || c == u'\\') out += u'\\';
        out += c;
    }
    return out;
}
} // namespace

QByteArray lineProtocol(const LogRecord& r) {
    QString out = QStringLiteral("kv4870");
    if (!r.serial.isEmpty()) out += QStringLiteral(",serial=") + tag(r.serial);
    out += QStringLiteral(",address=%1,line=").arg(r.address) + tag(r.line);
    if (!r.name.isEmpty()) out += QStringLiteral(",name=") + tag(r.name);
    // These two fields are written every time, so the field set is never empty and each quantity
    // can start with a comma.
    out += QStringLiteral(" seq=%1i,complete=%2").arg(r.seq).arg(r.complete ? "true" : "false");
    for (const Quantity& q : r.quantities)
        if (q.value) out += u',' + q.key + u'=' + QString::number(double(*q.value), 'g', 9);
    // Milliseconds become nanoseconds, so the last six digits are zeros.
    out += u' ' + QString::number(r.time.toMSecsSinceEpoch() * 1000000LL) + u'\n';
    return out.toUtf8();
}

} // namespace kv::logger

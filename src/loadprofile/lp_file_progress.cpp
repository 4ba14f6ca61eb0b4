/*
 * Walks through a download's file line by line and reports how many whole records it holds and
 * where the last whole line ends. It stops at the first line that does not fit. The comparison is
 * made on raw bytes, so the column line must be passed in the encoding the file was written in.
 */
#include "loadprofile/lp_file_progress.h"

#include "loadprofile/lp_csv.h"

namespace kv {

LpFileProgressResult lpFileProgress(const QByteArray& bytes, const QByteArray& columnLine) {
    const auto fail = [](int line, const QString& what) {
        return LpFileProgressResult{std::nullopt,
                                    QStringLiteral("line %1: %2").arg(line).arg(what)};
    };
    // The header sets the field count: "Date,Time,A,B" has three commas, so each record needs 4
    // fields.
    const qsizetype fields = columnLine.count(',') + 1;
    LpFileProgress p;
    qsizetype at = 0;
    int line = 0;
    while (at < bytes.size()) {
        const qsizetype end = bytes.indexOf("\r\n", at);
        if (end < 0) break; // cut off: not counted
        const QByteArrayView text = QByteArrayView(bytes).sliced(at, end - at);
        ++line;
        // The search above looks for CR LF only, so a lone LF ends up inside the text.
        if (text.contains('\n'))
            return fail(line, QStringLiteral("a line ends in LF alone (the file's lines end in "
                                             "CR LF)"));
        if (line == 1) {
            if (!text.startsWith(QByteArray(kLpDateLabel) + ' '))
                return fail(line, QStringLiteral("not a load-profile file (no \"Date : \" line)"));
        } else if (line == 2) {
            if (text != columnLine)
                return fail(line, QStringLiteral("the columns \"%1\" are not those of the group "
                                                 "now (\"%2\")")
                                      .arg(QString::fromLocal8Bit(text),
                                           QString::fromLocal8Bit(columnLine)));
        } else {
            if (text.count(',') + 1 != fields)
                return fail(
                    line,
                    QStringLiteral("%1 fields, expected %2").arg(text.count(',') + 1).arg(fields));
            ++p.records;
        }
        at = end + 2;
        // Moves only after the line has passed its checks.
        p.wholeBytes = at;
    }
    if (line < 2) return fail(line + 1, QStringLiteral("the header pair is incomplete"));
    return {p, QString()};
}

} // namespace kv

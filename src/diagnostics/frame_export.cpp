/*
 * Formats frame records as tab separated text or CSV lines and passes finished bytes on to be
 * saved. Both line forms share the clock, direction, byte and meaning texts; they differ in the
 * wall time, which has date and offset only in CSV, and in the quoting.
 */
#include "diagnostics/frame_export.h"

#include "files/whole_write.h"

#include "diagnostics/frame_meaning.h"

#include <QDateTime>
#include <QDir>
#include <QSaveFile>

namespace kv {

QString frameWallTime(const FrameRecord& r) {
    return WallTimeTexts{}(r);
}

QString frameIsoWallTime(const FrameRecord& r) {
    // Asked only for the local offset at that moment, which the text below then carries
    // explicitly.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(r.wallMs);
    // An offset of 0 is written +00:00, as every other offset is.
    QString text =
        QDateTime::fromMSecsSinceEpoch(r.wallMs, Qt::OffsetFromUTC, local.offsetFromUtc())
            .toString(Qt::ISODateWithMs);
    if (text.endsWith(u'Z')) text.replace(text.size() - 1, 1, QStringLiteral("+00:00"));
    return text;
}

QString WallTimeTexts::operator()(const FrameRecord& r) {
    constexpr std::int64_t kMinuteMs = 60'000, kDayMs = 86'400'000;
    // Rounds down before 1970 too: -1 ms belongs to minute -1, not 0, so each minute covers
    // exactly 60,000 ms.
    const std::int64_t minute =
        r.wallMs >= 0 ? r.wallMs / kMinuteMs : -((-r.wallMs + kMinuteMs - 1) / kMinuteMs);
    if (minute != minute_) {
        minute_ = minute;
        offsetMs_ =
            std::int64_t{QDateTime::fromMSecsSinceEpoch(minute * kMinuteMs).offsetFromUtc()} * 1000;
    }
    // The remainder can be negative, so a day is added and the remainder taken again: -1 ms
    // becomes 86,399,999, or 23:59:59.999.
    const std::int64_t ms = ((r.wallMs + offsetMs_) % kDayMs + kDayMs) % kDayMs;
    const int parts[] = {int(ms / 3'600'000), int(ms / 60'000 % 60), int(ms / 1000 % 60)};
    // Starts as twelve colons; those at 2 and 5 are left standing.
    QString text(12, u':');
    for (int i = 0; i < 3; ++i) {
        text[3 * i] = QChar(u'0' + parts[i] / 10);
        text[3 * i + 1] = QChar(u'0' + parts[i] % 10);
    }
    const int milli = int(ms % 1000);
    text[8] = u'.';
    text[9] = QChar(u'0' + milli / 100);
    text[10] = QChar(u'0' + milli / 10 % 10);
    text[11] = QChar(u'0' + milli % 10);
    return text;
}

QString frameMonoMs(const FrameRecord& r) {
    // Whole microseconds as milliseconds with three decimals, in integers:
    // a new row of the monitor formats one, and a double costs more.
    const std::int64_t us = r.monoUs;
    // Negated as unsigned, because the lowest 64-bit value has no positive counterpart. -1500
    // becomes 1500 and is written "-1.500".
    const std::uint64_t magnitude =
        us < 0 ? std::uint64_t(0) - static_cast<std::uint64_t>(us) : static_cast<std::uint64_t>(us);
    QString out = QString::number(magnitude / 1000);
    const auto fraction = static_cast<int>(magnitude % 1000);
    out += u'.';
    out += QChar(u'0' + fraction / 100);
    out += QChar(u'0' + fraction / 10 % 10);
    out += QChar(u'0' + fraction % 10);
    return us < 0 ? u'-' + out : out;
}

QString frameDirection(const FrameRecord& r) {
    switch (r.event) {
    case FrameEvent::Request:
        return QStringLiteral("→");
    case FrameEvent::Reply:
    case FrameEvent::TimeOut:
        return QStringLiteral("←");
    case FrameEvent::GiveUp:
        return QStringLiteral("×");
    }
    return {};
}

QString frameTextLine(const FrameRecord& r, int attempts) {
    return QStringList{frameWallTime(r), frameMonoMs(r), frameDirection(r), hexBytes(shownBytes(r)),
                       describeFrame(r, attempts)}
        .join(u'\t');
}

namespace {
// Quotes a field only if it holds a comma, quote or line feed, and doubles the quotes inside.
QString csvField(const QString& s) {
    if (!s.contains(u',') && !s.contains(u'"') && !s.contains(u'\n')) return s;
    QString q = s;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}
} // namespace

QString frameCsvHeader() {
    return QStringLiteral("wall_time,monotonic_ms,direction,bytes,meaning");
}

QString frameCsvLine(const FrameRecord& r, int attempts) {
    // The order must match the columns in frameCsvHeader.
    QStringList fields{frameIsoWallTime(r), frameMonoMs(r), frameDirection(r),
                       hexBytes(shownBytes(r)), describeFrame(r, attempts)};
    for (QString& f : fields)
        f = csvField(f);
    return fields.join(u',');
}

std::optional<QString> saveWholeFile(const QString& path, const QByteArray& bytes) {
    return saveWhole(path, bytes);
}

} // namespace kv

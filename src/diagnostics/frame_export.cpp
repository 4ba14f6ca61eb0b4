#include "diagnostics/frame_export.h"

#include "diagnostics/frame_meaning.h"

#include <QDateTime>
#include <QDir>
#include <QSaveFile>

namespace kv {

QString frameWallTime(const FrameRecord& r) {
    return QDateTime::fromMSecsSinceEpoch(r.wallMs).toString(QStringLiteral("hh:mm:ss.zzz"));
}

QString frameMonoMs(const FrameRecord& r) {
    return QString::number(static_cast<double>(r.monoUs) / 1000.0, 'f', 3);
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
    return QStringList{frameWallTime(r), frameMonoMs(r), frameDirection(r), hexBytes(r.bytes),
                       describeFrame(r, attempts)}
        .join(u'\t');
}

namespace {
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
    QStringList fields{frameWallTime(r), frameMonoMs(r), frameDirection(r), hexBytes(r.bytes),
                       describeFrame(r, attempts)};
    for (QString& f : fields)
        f = csvField(f);
    return fields.join(u',');
}

std::optional<QString> saveWholeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Cannot save to %1: %2")
            .arg(QDir::toNativeSeparators(path), file.errorString());
    if (file.write(bytes) != bytes.size() || !file.commit())
        return QStringLiteral("Cannot save to %1: %2")
            .arg(QDir::toNativeSeparators(path), file.errorString());
    return std::nullopt;
}

} // namespace kv

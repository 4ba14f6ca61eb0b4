/*
 * Turns a download's starting conditions into a small JSON record and back, and words the
 * differences between two such records. The writer and the parser share one set of keys, so what
 * the one writes the other accepts. The comparison works on two records already in memory, so a
 * parse that gave nothing has to be handled before it.
 */
#include "console/lp_resume.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace kv::console {

namespace {
// Renaming a key makes records written earlier unreadable: the parser finds the new name missing
// and returns nothing.
const QString kFrom = QStringLiteral("from");
const QString kGroup = QStringLiteral("group");
const QString kChannels = QStringLiteral("channels");
const QString kSerial = QStringLiteral("serial");
const QString kInterval = QStringLiteral("interval_minutes");
} // namespace

QString lpResumePath(const QString& file) {
    return file + QStringLiteral(".resume");
}

QByteArray lpResumeBytes(const LpResumeRecord& r) {
    const QJsonObject o{{kFrom, r.from},
                        {kGroup, r.group},
                        {kChannels, r.channels},
                        {kSerial, r.serial},
                        {kInterval, r.intervalMinutes}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<LpResumeRecord> parseLpResume(const QByteArray& bytes) {
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    // Empty or malformed bytes give a null document, which is no object either, so they end here
    // too.
    if (!doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    // A missing key yields an undefined value, which fails the type test just as a wrong type
    // does. No field falls back to its default.
    for (const QString& key : {kFrom, kGroup, kInterval})
        if (!o.value(key).isDouble()) return std::nullopt;
    for (const QString& key : {kChannels, kSerial})
        if (!o.value(key).isString()) return std::nullopt;
    // The values go in by position, in the order LpResumeRecord declares its fields. Channels and
    // serial are both strings, so swapping them would still compile.
    return LpResumeRecord{o.value(kFrom).toInt(), o.value(kGroup).toInt(),
                          o.value(kChannels).toString(), o.value(kSerial).toString(),
                          o.value(kInterval).toInt()};
}

// An empty list means the two records agree. A field added to LpResumeRecord needs a test here, or
// its difference goes unreported.
QStringList lpResumeDifferences(const LpResumeRecord& file, const LpResumeRecord& now) {
    QStringList out;
    if (file.from != now.from)
        out << QStringLiteral("--from %1, the file begins at interval %2")
                   .arg(now.from)
                   .arg(file.from);
    if (file.group != now.group)
        out << QStringLiteral("--group %1, the file holds group %2").arg(now.group).arg(file.group);
    if (file.serial != now.serial)
        out << QStringLiteral("meter serial \"%1\", the file's meter is \"%2\"")
                   .arg(now.serial, file.serial);
    if (file.channels != now.channels)
        out << QStringLiteral("channels %1 now, the file holds %2")
                   .arg(now.channels, file.channels);
    if (file.intervalMinutes != now.intervalMinutes)
        out << QStringLiteral("interval %1 min now, the file's is %2 min")
                   .arg(now.intervalMinutes)
                   .arg(file.intervalMinutes);
    return out;
}

} // namespace kv::console

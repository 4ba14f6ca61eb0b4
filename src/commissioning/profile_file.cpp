/*
 * Moves settings profiles between disk and memory, leaving the JSON itself to readProfile and
 * profileToJson. Failures come back as values: a field and reason when reading, a reason alone
 * when writing.
 */
#include "commissioning/profile_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kv {

ProfileReadResult readProfileFile(const QString& path) {
    const QString file = QStringLiteral("file");
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {std::nullopt, {file, QObject::tr("cannot be read (%1)").arg(f.errorString())}};
    if (f.size() > kProfileMaxBytes)
        return {std::nullopt,
                {file, QObject::tr("%1 bytes; a settings profile is at most %2 bytes")
                           .arg(f.size())
                           .arg(kProfileMaxBytes)}};
    // Past the limit (a file that grows while read) is enough to refuse it.
    return readProfile(f.read(kProfileMaxBytes + 1));
}

std::optional<QString> writeProfileFile(const QString& path, const SettingsProfile& profile) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return f.errorString();
    // The result needs no check here, because QSaveFile remembers a failed write and commit() then
    // returns false, leaving an existing file untouched.
    f.write(profileToJson(profile));
    if (!f.commit()) return f.errorString();
    return std::nullopt;
}

QString profileFileName(const QString& serial, const QDateTime& when) {
    QString safe;
    // Keeps ASCII letters and digits only, so separators cannot reach the file name: "AB-12/3"
    // becomes "AB123".
    for (QChar c : serial)
        if (c.isLetterOrNumber() && c.unicode() < 128) safe += c;
    if (safe.isEmpty()) safe = QStringLiteral("meter");
    return QStringLiteral("%1_%2.kv4870.json")
        .arg(safe, when.toString(QStringLiteral("yyyyMMdd-HHmm")));
}

} // namespace kv

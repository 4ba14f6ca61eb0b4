/*
 * Holds the last poll pass that yielded settings and derives the meter's settings or profile from
 * it on each request. The remembered file lives in QSettings, not in the object.
 */
#include "ui/commissioning/profile_session.h"

#include "commissioning/profile_from_meter.h"
#include "ui/main_form.h"

#include <QSettings>

namespace kv {

namespace {
const QString kLastFileKey = QStringLiteral("profiles/lastFile");
}

ProfileSession::ProfileSession(MainForm& form, QObject* parent) : QObject(parent), form_(form) {
    connect(&form, &MainForm::pollPassEnded, this, [this](const MeterValues& r) {
        // A pass that yields no settings leaves the earlier one in place and sends no signal.
        if (!settingsFromPass(r)) return;
        // Stored before the signal, so a slot that calls meterSettings gets this pass.
        lastGood_ = r;
        emit meterRead();
    });
}

std::optional<ProfileSettings> ProfileSession::meterSettings() const {
    if (!lastGood_) return std::nullopt;
    return settingsFromPass(*lastGood_);
}

std::optional<SettingsProfile> ProfileSession::meterProfile(const QDateTime& savedAt) const {
    if (!lastGood_) return std::nullopt;
    return profileFromPass(*lastGood_, savedAt, QStringLiteral(KV_VERSION));
}

QString ProfileSession::lastFile() const {
    return QSettings().value(kLastFileKey).toString();
}

void ProfileSession::setLastFile(const QString& path) {
    QSettings().setValue(kLastFileKey, path);
}

} // namespace kv

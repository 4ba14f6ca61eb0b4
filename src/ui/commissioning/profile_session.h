#pragma once

#include "commissioning/profile_data.h"
#include "meter/meter_values.h"

#include <QObject>
#include <optional>

namespace kv {

class MainForm;

// What the profile windows share: the last complete poll pass (the meter's
// settings as it read them) and the folder profiles were last saved to or
// opened from.
class ProfileSession final : public QObject {
    Q_OBJECT
  public:
    explicit ProfileSession(MainForm& form, QObject* parent = nullptr);

    MainForm& form() { return form_; }
    // The meter's settings from the last complete pass; nothing before one.
    std::optional<ProfileSettings> meterSettings() const;
    // The meter's profile from the last complete pass, stamped `savedAt`.
    std::optional<SettingsProfile> meterProfile(const QDateTime& savedAt) const;

    // The profile file last saved or opened (kept across runs).
    QString lastFile() const;
    void setLastFile(const QString& path);

  signals:
    // After every complete pass, with the meter's settings as it read them.
    void meterRead();

  private:
    MainForm& form_;
    std::optional<MeterValues> lastGood_;
};

} // namespace kv

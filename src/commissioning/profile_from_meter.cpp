/*
 * Turns the decoded readings of one poll pass into settings, and those into a profile with serial,
 * time and tool version. The PassReadings overloads only decode and hand over to the MeterValues
 * ones, so the completeness rule lives in one place and an incomplete pass yields nothing on
 * either route.
 */
#include "commissioning/profile_from_meter.h"

#include "meter/meter_values.h"

#include <cmath>

namespace kv {

std::optional<ProfileSettings> settingsFromPass(const MeterValues& values) {
    const MeterValues* v = &values;
    // The three ratios are optionals dereferenced below, so this test has to come first.
    if (!v->complete || !v->pollBlock || !v->ptRatio || !v->ctRatio || !v->ptRatio2)
        return std::nullopt;
    ProfileSettings s;
    s.address = v->address;
    s.baudCode = v->baudCode;
    s.stopBits = v->stopBits;
    s.wiring = v->wiringSetting;
    s.ctRatio = *v->ctRatio;
    // Rounded because the product can land just under the whole number, which the cast alone would
    // cut to one tenth less. 110.5 gives 1105.
    s.ptRatio1Tenths = static_cast<std::uint16_t>(std::lround(*v->ptRatio * 10.0));
    s.ptRatio2 = static_cast<float>(*v->ptRatio2);
    s.scrollTime = v->scrollTime;
    s.displayItems = v->displayItems;
    for (int g = 0; g < 2; ++g) {
        s.lpGroups[g].dataCounter = v->lpDataCounter[g];
        s.lpGroups[g].interval = v->lpInterval[g];
    }
    std::copy(v->lpGroup1Channels.begin(), v->lpGroup1Channels.end(),
              s.lpGroups[0].channels.begin());
    // Channels that group 2's source does not fill keep the 0 they start with, which comparing
    // whole settings counts on.
    std::copy(v->lpGroup2Channels.begin(), v->lpGroup2Channels.end(),
              s.lpGroups[1].channels.begin());
    return s;
}

std::optional<ProfileSettings> settingsFromPass(const PassReadings& pass) {
    return settingsFromPass(decodeReadings(pass));
}

std::optional<SettingsProfile> profileFromPass(const MeterValues& pass, const QDateTime& savedAt,
                                               const QString& toolVersion) {
    const std::optional<ProfileSettings> s = settingsFromPass(pass);
    if (!s) return std::nullopt;
    // The file keeps whole seconds; so does the profile, so that it equals its file.
    const QDateTime saved = QDateTime::fromSecsSinceEpoch(savedAt.toSecsSinceEpoch(), Qt::UTC);
    return SettingsProfile{pass.serial, saved, toolVersion, *s};
}

std::optional<SettingsProfile> profileFromPass(const PassReadings& pass, const QDateTime& savedAt,
                                               const QString& toolVersion) {
    return profileFromPass(decodeReadings(pass), savedAt, toolVersion);
}

} // namespace kv

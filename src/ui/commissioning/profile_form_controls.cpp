/*
 * Sets the window's controls to a profile's values and clicks the setting's own button, so a
 * change follows the path of one made by hand. setControlsFor comes first, and pressButtonFor
 * belongs after it returned nothing, since the button itself carries no value.
 */
#include "ui/commissioning/profile_form_controls.h"

#include "commissioning/profile_diff.h"
#include "commissioning/profile_inputs.h"
#include "meter/meter_code_texts.h"
#include "settings/setting_commands.h"
#include "ui/design_control.h"
#include "ui/main_form.h"

#include <QPushButton>
#include <algorithm>

namespace kv {

std::optional<QString> setControlsFor(MainForm& f, PendingCommand command, const ProfileSettings& p,
                                      int displayPosition) {
    const SettingCommand& entry = settingCommand(command);
    const QList<ProfileInput> planned = profileInputs(p, displayPosition);
    NamedInputs named;
    for (const ProfileInput& in : planned)
        named.push_back({in.control, {in.text, -1}});
    const std::optional<SettingInputs> inputs = inputsFrom(entry, named);
    // This returns before showInputs, so a command with no input from the profile leaves the
    // controls untouched.
    if (!inputs || inputs->values.empty()) return QObject::tr("not a setting of a profile");
    const std::optional<QString> lacking = f.showInputs(entry, *inputs);
    if (!lacking) return std::nullopt;
    const auto it = std::find_if(planned.begin(), planned.end(),
                                 [&](const ProfileInput& in) { return in.control == *lacking; });
    return QObject::tr("the list of %1 does not offer %2").arg(it->what, it->text);
}

void pressButtonFor(MainForm& f, PendingCommand command) {
    // A string_view need not end in a null character, so its length is passed along.
    const std::string_view name = settingCommand(command).button;
    designControl<QPushButton>(f, QLatin1String(name.data(), static_cast<qsizetype>(name.size())))
        ->click();
}

} // namespace kv

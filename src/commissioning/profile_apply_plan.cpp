/*
 * Plans how chosen profile rows are written to the meter, without sending anything or keeping
 * state. One part groups the rows into ordered steps and maps a row to its command. The other
 * builds the settings the meter would end up with, compares them with its present ones to find
 * load-profile groups at risk, and words the question from that list, so the same two settings
 * should be passed all the way through.
 */
#include "commissioning/profile_apply_plan.h"

#include "settings/setting_values.h"

#include <algorithm>

namespace kv {

PendingCommand commandOf(SettingRef ref) {
    switch (ref.id) {
    case SettingId::Address:
        return PendingCommand::Modbus_Add;
    case SettingId::BaudRate:
        return PendingCommand::Modbus_BaudRate;
    case SettingId::StopBits:
        return PendingCommand::Change_StopBit;
    case SettingId::Wiring:
        return PendingCommand::ChangeWiring;
    case SettingId::CtRatio:
        return PendingCommand::CT_Ratio;
    case SettingId::PtRatio1:
        return PendingCommand::PT_Ratio;
    case SettingId::PtRatio2:
        return PendingCommand::change_VT;
    case SettingId::ScrollTime:
        return PendingCommand::Scroll_Time;
    case SettingId::DisplayItem:
        return PendingCommand::Display_Item;
    case SettingId::LpDataCounter:
    case SettingId::LpInterval:
    case SettingId::LpChannels:
        return ref.index == 0 ? PendingCommand::LP_G1_Set : PendingCommand::LP_G2_Set;
    }
    // Reached only by an id outside the enum, since the cases above name every enumerator.
    return PendingCommand::SetTime;
}

std::vector<std::vector<SettingRef>> applySteps(const std::vector<SettingRef>& chosen) {
    std::vector<SettingRef> first, line;
    std::vector<std::vector<SettingRef>> displays;
    // Choosing Address, display 0, display 4 and CT ratio gives three steps: display 0 with CT
    // ratio, then display 4, then Address. Which display position joins the first step depends on
    // the order of `chosen`, because the test asks whether `first` already holds one.
    for (SettingRef ref : chosen) {
        if (isLineSetting(ref))
            line.push_back(ref);
        else if (ref.id == SettingId::DisplayItem &&
                 std::any_of(first.begin(), first.end(),
                             [](SettingRef r) { return r.id == SettingId::DisplayItem; }))
            displays.push_back({ref});
        else
            first.push_back(ref);
    }
    std::vector<std::vector<SettingRef>> steps;
    // Empty steps are left out, so no chosen rows give no steps and line settings alone give a
    // single one.
    if (!first.empty()) steps.push_back(first);
    steps.insert(steps.end(), displays.begin(), displays.end());
    if (!line.empty()) steps.push_back(line);
    return steps;
}

std::vector<int> groupsThatMayClear(const ProfileSettings& meterNow, const ProfileSettings& planned,
                                    const std::vector<SettingRef>& chosen) {
    std::vector<int> out;
    for (int g = 0; g < 2; ++g) {
        // Chosen channels count as writing the group too, since its block goes out whole.
        const bool written = std::any_of(chosen.begin(), chosen.end(), [g](SettingRef r) {
            return r.index == g && (r.id == SettingId::LpDataCounter ||
                                    r.id == SettingId::LpInterval || r.id == SettingId::LpChannels);
        });
        const LpGroupSettings& now = meterNow.lpGroups[std::size_t(g)];
        const LpGroupSettings& then = planned.lpGroups[std::size_t(g)];
        // Both conditions are needed: a group with new channels but the same counter and interval
        // is not listed, nor is one whose values differ but has no chosen row.
        if (written && (now.dataCounter != then.dataCounter || now.interval != then.interval))
            out.push_back(g);
    }
    return out;
}

QString clearingQuestion(const ProfileSettings& meterNow, const ProfileSettings& planned,
                         const std::vector<int>& groups) {
    QStringList lines;
    for (int g : groups) {
        const LpGroupSettings& now = meterNow.lpGroups[std::size_t(g)];
        const LpGroupSettings& then = planned.lpGroups[std::size_t(g)];
        QStringList changes;
        // A group from groupsThatMayClear has at least one of the two changes, so its line is not
        // left blank after the colon.
        if (now.dataCounter != then.dataCounter)
            changes << QStringLiteral("data counter %1 -> %2")
                           .arg(now.dataCounter)
                           .arg(then.dataCounter);
        if (now.interval != then.interval)
            changes << QStringLiteral("interval %1 -> %2 min").arg(now.interval).arg(then.interval);
        // Groups are 0 and 1 in the code but 1 and 2 for the user: g = 1 going from 60 to 30 reads
        // "Group2: interval 60 -> 30 min".
        lines << QStringLiteral("Group%1: %2").arg(g + 1).arg(changes.join(QStringLiteral(", ")));
    }
    return kDeleteLoadProfileQuestion.trimmed() +
           QStringLiteral("\n\nThe meter may delete the stored intervals of:\n%1\n\nWrite these "
                          "groups' settings? No writes none of their registers; the other "
                          "settings are written.")
               .arg(lines.join(u'\n'));
}

ProfileSettings plannedSettings(const ProfileSettings& meterNow, const ProfileSettings& profile,
                                const std::vector<SettingRef>& chosen) {
    ProfileSettings planned = meterNow;
    for (SettingRef ref : chosen)
        copySetting(profile, planned, ref);
    return planned;
}

} // namespace kv

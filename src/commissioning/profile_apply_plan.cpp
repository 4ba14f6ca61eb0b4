#include "commissioning/profile_apply_plan.h"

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
    return PendingCommand::SetTime;
}

std::vector<std::vector<SettingRef>> applySteps(const std::vector<SettingRef>& chosen) {
    std::vector<SettingRef> first, line;
    std::vector<std::vector<SettingRef>> displays;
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
    if (!first.empty()) steps.push_back(first);
    steps.insert(steps.end(), displays.begin(), displays.end());
    if (!line.empty()) steps.push_back(line);
    return steps;
}

ProfileSettings plannedSettings(const ProfileSettings& meterNow, const ProfileSettings& profile,
                                const std::vector<SettingRef>& chosen) {
    ProfileSettings planned = meterNow;
    for (SettingRef ref : chosen)
        copySetting(profile, planned, ref);
    return planned;
}

} // namespace kv

/*
 * Splits the settings in which a meter differs from a profile into those to write and those to
 * leave, then turns chosen ones into the arguments of `set`. Both lists come from the same diff
 * with opposite tests, so a differing row lands in exactly one of them. The conversion only fills
 * in arguments; it writes nothing to the meter.
 */
#include "console/profile_apply.h"

#include "settings/setting_lists.h"

#include <algorithm>

namespace kv::console {

std::vector<SettingRef> profileRowsToApply(const ProfileSettings& meterNow,
                                           const ProfileSettings& profile) {
    std::vector<SettingRef> rows;
    for (const SettingDiff& d : diffSettings(meterNow, profile))
        if (d.differs && !isLineSetting(d.ref)) rows.push_back(d.ref);
    return rows;
}

std::vector<SettingRef> lineRowsLeftOut(const ProfileSettings& meterNow,
                                        const ProfileSettings& profile) {
    std::vector<SettingRef> rows;
    for (const SettingDiff& d : diffSettings(meterNow, profile))
        if (d.differs && isLineSetting(d.ref)) rows.push_back(d.ref);
    return rows;
}

SetArgs setArgsForProfile(const ProfileSettings& p, const std::vector<SettingRef>& chosen) {
    SetArgs set;
    const auto group = [&](int g) {
        // The list is the data counter, the interval, then as many channel codes as
        // kLpChannelCount gives for this group.
        const LpGroupSettings& lp = p.lpGroups[std::size_t(g)];
        QStringList texts{QString::number(lp.dataCounter), QString::number(lp.interval)};
        for (int ch = 0; ch < kLpChannelCount[std::size_t(g)]; ++ch)
            texts << QString::number(lp.channels[std::size_t(ch)]);
        return texts;
    };
    for (const SettingRef ref : chosen) {
        switch (ref.id) {
        // A line setting adds no argument even if a caller puts it among the chosen rows.
        case SettingId::Address:
        case SettingId::BaudRate:
        case SettingId::StopBits:
            break; // see profileRowsToApply()
        case SettingId::Wiring:
            set.wiringIndex = p.wiring;
            break;
        case SettingId::CtRatio:
            set.ct = QString::number(p.ctRatio);
            break;
        case SettingId::PtRatio1:
            set.pt = settingText(p, ref);
            break;
        case SettingId::PtRatio2: // primary / 1 is the ratio
            set.pt2 = {ptRatio2EntryText(p.ptRatio2), QStringLiteral("1")};
            break;
        case SettingId::ScrollTime:
            // `set` takes a position counted from kScrollTimeFirst, so that value itself becomes
            // index 0.
            set.scrollIndex = p.scrollTime - kScrollTimeFirst;
            break;
        case SettingId::DisplayItem:
            set.displayItems.append(
                {ref.index, QString::number(p.displayItems[std::size_t(ref.index)])});
            break;
        // A group is passed on whole: one chosen row brings its counter, interval and channels
        // from `p`. Several chosen rows of the same group just assign the same list again.
        case SettingId::LpDataCounter:
        case SettingId::LpInterval:
        case SettingId::LpChannels:
            (ref.index == 0 ? set.group1 : set.group2) = group(ref.index);
            break;
        }
    }
    return set;
}

} // namespace kv::console

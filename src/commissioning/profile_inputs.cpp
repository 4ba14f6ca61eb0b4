/*
 * Translates settings into the texts to enter in the window's controls, one entry per control, in
 * a fixed order: the general settings, one display position, then both load-profile groups. Each
 * entry pairs a control's name with its text and, for most, a phrase saying what kind of value it
 * is.
 */
#include "commissioning/profile_inputs.h"

#include "commissioning/profile_diff.h"
#include "meter/meter_code_texts.h"
#include "settings/setting_lists.h"

#include <QObject>

namespace kv {

// displayPosition counts from 0 and indexes displayItems unchecked, so it must be 0 to 49; the
// control gets it from 1, so 4 becomes "5". Other display positions need another call.
QList<ProfileInput> profileInputs(const ProfileSettings& p, int displayPosition) {
    const auto number = [](int n) { return QString::number(n); };
    QList<ProfileInput> in{
        // Picked from the list where it has the address, typed otherwise.
        {QStringLiteral("Combo_Modbus_add"), number(p.address), {}},
        {QStringLiteral("Combo_Modbus_BaudRate"), number(baudRateOf(p.baudCode)),
         QObject::tr("baud rates")},
        {QStringLiteral("Combo_SetStopBit"), number(p.stopBits), QObject::tr("stop bits")},
        {QStringLiteral("Combo_SetWiring"), wiringSettingTexts().value(p.wiring, number(p.wiring)),
         QObject::tr("wirings")},
        {QStringLiteral("Combo_CT_Ratio"), number(p.ctRatio), {}},
        {QStringLiteral("Combo_PT_Ratio"), settingText(p, {SettingId::PtRatio1, 0}), {}},
        // primary / 1 is the ratio itself; the window computes in double and
        // sends a truncated float, so the text must give back the meter's float.
        {QStringLiteral("txtPT1"), ptRatio2EntryText(p.ptRatio2), {}},
        {QStringLiteral("txtPT2"), QStringLiteral("1"), {}},
        {QStringLiteral("Combo1"), number(p.scrollTime), QObject::tr("scroll times")},
        {QStringLiteral("Combo_Display_Ser_sel"), number(displayPosition + 1),
         QObject::tr("display positions")},
        {QStringLiteral("Combo_Display_Item_sel"),
         number(p.displayItems[std::size_t(displayPosition)]), QObject::tr("display items")},
    };
    for (int g = 0; g < 2; ++g) {
        const LpGroupSettings& lp = p.lpGroups[std::size_t(g)];
        // The %1 stays open here and is filled with the control's index below: 0 for the data
        // counter, 1 for the interval, and from 2 on for the channels.
        const QString list = g == 0 ? QStringLiteral("Combo_G1_Setting(%1)")
                                    : QStringLiteral("Combo_G2_Setting(%1)");
        const QString group = QObject::tr("Group%1").arg(g + 1);
        in.push_back({list.arg(0), number(lp.dataCounter), group + QObject::tr(" data counter")});
        in.push_back({list.arg(1), number(lp.interval), group + QObject::tr(" interval")});
        // Channel 1 of the first group therefore goes to "Combo_G1_Setting(2)". The count is per
        // group, so unused channels get no entry.
        for (int i = 0; i < kLpChannelCount[std::size_t(g)]; ++i)
            in.push_back({list.arg(2 + i), number(lp.channels[std::size_t(i)]),
                          group + QObject::tr(" channel %1").arg(i + 1)});
    }
    return in;
}

} // namespace kv

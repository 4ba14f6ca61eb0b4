/*
 * Presents the settings as a table of rows, each addressed by a SettingRef, and turns the PT
 * ratio's float into text that survives the way back. diffSettings walks the row list and asks for
 * each row's label, two texts and whether the values differ. Equality is built on copySetting, so
 * a row's copy case also decides what counts as a difference. A new setting therefore needs its
 * row in allSettingRefs and a case in the label, text and copy switches.
 */
#include "commissioning/profile_diff.h"

#include "meter/meter_code_texts.h"
#include "modbus/float_codec.h"
#include "settings/setting_lists.h"
#include "settings/setting_values.h"

#include <algorithm>
#include <cmath>

namespace kv {

QString shortestFloatText(float value) {
    // Nine significant digits are enough to restore any finite float, so only 6 to 8 are tested
    // and 9 is returned unchecked. The 'g' format drops trailing zeros, so 0.1 comes out as "0.1"
    // at the first try.
    for (int digits = 6; digits < 9; ++digits) {
        const QString t = QString::number(double(value), 'g', digits);
        if (t.toFloat() == value) return t;
    }
    return QString::number(double(value), 'g', 9);
}

QString plainDecimalText(double d) {
    // Zero has no logarithm, and infinity and NaN have no digits to count.
    if (d == 0 || !std::isfinite(d)) return QString::number(d);
    // The power of ten of the leading digit sets how many decimals make 17 significant digits:
    // 150.5 has exponent 2, gets 14 decimals, and is trimmed back to "150.5".
    const int exponent = int(std::floor(std::log10(std::fabs(d))));
    QString t = QString::number(d, 'f', std::max(0, 16 - exponent));
    // Without a point the trailing zeros belong to the number, and cutting them would change its
    // value.
    if (t.contains(u'.')) {
        while (t.endsWith(u'0'))
            t.chop(1);
        if (t.endsWith(u'.')) t.chop(1);
    }
    return t;
}

QString ptRatio2EntryText(float ratio) {
    const QString shortest = shortestFloatText(ratio);
    // Runs the text through the same conversion as the window and compares the result. For the
    // float nearest 0.1, which lies slightly above it, "0.1" truncates to the float below, so the
    // answer is "0.10000000149011612". One million fails on the exponent in "1e+06" and becomes
    // "1000000".
    const bool exact = !shortest.contains(u'e') &&
                       float(Regs_to_Float(ptRatio2Bytes(shortest.toDouble()))) == ratio;
    return exact ? shortest : plainDecimalText(double(ratio));
}

namespace {

QString channelsText(const LpGroupSettings& g, int count) {
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts << QString::number(g.channels[std::size_t(i)]);
    return parts.join(u' ');
}

} // namespace

std::vector<SettingRef> allSettingRefs() {
    std::vector<SettingRef> out;
    for (SettingId id :
         {SettingId::Address, SettingId::BaudRate, SettingId::StopBits, SettingId::Wiring,
          SettingId::CtRatio, SettingId::PtRatio1, SettingId::PtRatio2, SettingId::ScrollTime})
        out.push_back({id, 0});
    // Positions are kept from 0 and are used directly as indexes into displayItems, with no range
    // check later.
    for (int p = 0; p < kDisplayPositions; ++p)
        out.push_back({SettingId::DisplayItem, p});
    for (int g = 0; g < 2; ++g)
        for (SettingId id :
             {SettingId::LpDataCounter, SettingId::LpInterval, SettingId::LpChannels})
            out.push_back({id, g});
    return out;
}

int baudRateOf(std::uint16_t baudCode) {
    const int baud = baudRateOfCode(baudCode);
    // A lookup result of 0 stands for an unknown code, which is then shown as it is: 2 gives
    // 19200, but 7 gives 7.
    return baud != 0 ? baud : baudCode;
}

QString settingLabel(SettingRef ref) {
    // Built for every row, though only the three load-profile rows use it.
    const QString group = QStringLiteral("Group%1 ").arg(ref.index + 1);
    switch (ref.id) {
    case SettingId::Address:
        return QStringLiteral("Modbus address");
    case SettingId::BaudRate:
        return QStringLiteral("Baud rate");
    case SettingId::StopBits:
        return QStringLiteral("Stop bits");
    case SettingId::Wiring:
        return QStringLiteral("Wiring");
    case SettingId::CtRatio:
        return QStringLiteral("CT Ratio");
    case SettingId::PtRatio1:
        return QStringLiteral("PT Ratio 1");
    case SettingId::PtRatio2:
        return QStringLiteral("PT Ratio 2");
    case SettingId::ScrollTime:
        return QStringLiteral("Scroll time (s)");
    case SettingId::DisplayItem:
        return QStringLiteral("Display item %1").arg(ref.index + 1);
    case SettingId::LpDataCounter:
        return group + QStringLiteral("data counter");
    case SettingId::LpInterval:
        return group + QStringLiteral("interval (min)");
    case SettingId::LpChannels:
        return group + QStringLiteral("channels");
    }
    return {};
}

QString settingText(const ProfileSettings& s, SettingRef ref) {
    // Taken before the switch, so it runs for display rows too, whose index goes up to 49; the
    // mask keeps it inside the two groups.
    const LpGroupSettings& g = s.lpGroups[std::size_t(ref.index & 1)];
    switch (ref.id) {
    case SettingId::Address:
        return QString::number(s.address);
    case SettingId::BaudRate:
        return QString::number(baudRateOf(s.baudCode));
    case SettingId::StopBits:
        return QString::number(s.stopBits);
    case SettingId::Wiring:
        // A code beyond the list of texts is shown as its number.
        return wiringSettingTexts().value(s.wiring, QString::number(s.wiring));
    case SettingId::CtRatio:
        return QString::number(s.ctRatio);
    case SettingId::PtRatio1:
        // The register holds tenths, so 1105 reads "110.5".
        return QString::number(s.ptRatio1Tenths / 10.0, 'g', QLocale::FloatingPointShortest);
    case SettingId::PtRatio2:
        return shortestFloatText(s.ptRatio2);
    case SettingId::ScrollTime:
        return QString::number(s.scrollTime);
    case SettingId::DisplayItem:
        return QString::number(s.displayItems[std::size_t(ref.index)]);
    case SettingId::LpDataCounter:
        return QString::number(g.dataCounter);
    case SettingId::LpInterval:
        return QString::number(g.interval);
    case SettingId::LpChannels:
        return channelsText(g, kLpChannelCount[std::size_t(ref.index & 1)]);
    }
    return {};
}

bool sameSetting(const ProfileSettings& a, const ProfileSettings& b, SettingRef ref) {
    // Puts a's value for this row into a copy of b; if the copy still equals b, the row is the
    // same in both. The other fields come from b and cannot cause a difference.
    ProfileSettings probe = b;
    copySetting(a, probe, ref);
    return probe == b;
}

void copySetting(const ProfileSettings& from, ProfileSettings& into, SettingRef ref) {
    // Meaningful for the load-profile rows only; a display row uses its full index, which must be
    // 0 to 49.
    const std::size_t g = std::size_t(ref.index & 1);
    switch (ref.id) {
    case SettingId::Address:
        into.address = from.address;
        return;
    case SettingId::BaudRate:
        into.baudCode = from.baudCode;
        return;
    case SettingId::StopBits:
        into.stopBits = from.stopBits;
        return;
    case SettingId::Wiring:
        into.wiring = from.wiring;
        return;
    case SettingId::CtRatio:
        into.ctRatio = from.ctRatio;
        return;
    case SettingId::PtRatio1:
        into.ptRatio1Tenths = from.ptRatio1Tenths;
        return;
    case SettingId::PtRatio2:
        into.ptRatio2 = from.ptRatio2;
        return;
    case SettingId::ScrollTime:
        into.scrollTime = from.scrollTime;
        return;
    case SettingId::DisplayItem:
        into.displayItems[std::size_t(ref.index)] = from.displayItems[std::size_t(ref.index)];
        return;
    case SettingId::LpDataCounter:
        into.lpGroups[g].dataCounter = from.lpGroups[g].dataCounter;
        return;
    case SettingId::LpInterval:
        into.lpGroups[g].interval = from.lpGroups[g].interval;
        return;
    case SettingId::LpChannels:
        into.lpGroups[g].channels = from.lpGroups[g].channels;
        return;
    }
}

bool isLineSetting(SettingRef ref) {
    return ref.id == SettingId::Address || ref.id == SettingId::BaudRate ||
           ref.id == SettingId::StopBits;
}

std::vector<SettingDiff> diffSettings(const ProfileSettings& left, const ProfileSettings& right) {
    std::vector<SettingDiff> out;
    // Equal rows are listed too, with differs false. The flag comes from the stored values and not
    // from the two texts.
    for (SettingRef ref : allSettingRefs())
        out.push_back({ref, settingLabel(ref), settingText(left, ref), settingText(right, ref),
                       !sameSetting(left, right, ref)});
    return out;
}

} // namespace kv

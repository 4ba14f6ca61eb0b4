/*
 * Turns the checked options of `set` into named control inputs and pending flags, and afterwards
 * compares what was written with what the meter holds. The inputs come first, because setFlags
 * raises flags from them. A group needs the meter's current channels before its block can be
 * filled, so groupSettingTexts runs before groupInputs. After the writes, readBackDifferences
 * takes the options, the values sent and a fresh reading, and gives a line for each disagreement.
 * Groups are numbered 0 and 1 here, not 1 and 2 as in the options.
 */
#include "console/set_plan.h"

#include "meter/meter_code_texts.h"
#include "ports/line_values.h"
#include "settings/input_checks.h"
#include "settings/pending_command_texts.h"
#include "settings/setting_lists.h"
#include "settings/setting_values.h"

#include <cmath>

namespace kv::console {

namespace {
// The meter keeps whole seconds and a second or two pass between the write
// and the pass that reads the clock back.
constexpr qint64 kClockToleranceSeconds = 3;
} // namespace

QString settingName(PendingCommand command) {
    return pendingCommandName(command);
}

// Only options that were given add an entry, so the rest raise no flag through raiseNamed. Each
// entry holds either a text or a list index.
NamedInputs setInputs(const SetArgs& s) {
    NamedInputs in;
    const auto text = [&in](const char* control, const QString& t) {
        // The index -1 goes with an entry that is given by its text.
        in.push_back({QString::fromLatin1(control), {t, -1}});
    };
    const auto index = [&in](const char* control, int i) {
        in.push_back({QString::fromLatin1(control), {{}, i}});
    };
    if (s.address) text("Combo_Modbus_add", *s.address);
    if (s.baudIndex) index("Combo_Modbus_BaudRate", *s.baudIndex);
    if (s.stopBitsIndex) index("Combo_SetStopBit", *s.stopBitsIndex);
    if (s.ct) text("Combo_CT_Ratio", *s.ct);
    if (s.pt) text("Combo_PT_Ratio", *s.pt);
    if (s.scrollIndex) index("Combo1", *s.scrollIndex);
    if (s.wiringIndex) index("Combo_SetWiring", *s.wiringIndex);
    // One option fills two controls, primary first.
    if (s.pt2) {
        text("txtPT1", s.pt2->first);
        text("txtPT2", s.pt2->second);
    }
    return in;
}

NamedInputs groupInputs(int group, const QStringList& texts) {
    const QString list = group == 0 ? QStringLiteral("Combo_G1_Setting(%1)")
                                    : QStringLiteral("Combo_G2_Setting(%1)");
    NamedInputs in;
    // Entry 0 is the counter, 1 the interval and 2 the first channel, so the order of `texts`
    // decides which control gets which value.
    for (qsizetype i = 0; i < texts.size(); ++i)
        in.push_back({list.arg(i), {texts[i], -1}});
    return in;
}

NamedInputs displayInputs(const std::pair<int, QString>& item) {
    return {{QStringLiteral("Combo_Display_Item_sel"), {item.second, -1}},
            {QStringLiteral("Combo_Display_Ser_sel"), {{}, item.first}}};
}

PendingFlags setFlags(const SetArgs& s, const NamedInputs& named) {
    PendingFlags f;
    // Raises the flags of commands with filled controls. The four assignments below come after it
    // and set their flags from the options alone, whether true or false.
    raiseNamed(f, named);
    f.Flag_SetTime = s.timeNow || s.time.has_value();
    f.Flag_Clr_G1_Data = s.clearGroup1;
    f.Flag_Clr_G2_Data = s.clearGroup2;
    f.Flag_Clr_kWh = s.clearKwh;
    return f;
}

QStringList groupSettingTexts(const QStringList& given, const MeterValues& current, int group) {
    const int channels = group == 0 ? 12 : 8;
    // `given` must hold at least the counter and interval, as checkGroupList ensures. With three
    // values for group 0, the first channel is the given one and the other eleven come from
    // `current`, making 14 texts.
    QStringList texts = given.mid(0, 2);
    for (int ch = 0; ch < channels; ++ch) {
        if (2 + ch < given.size())
            texts << given[2 + ch];
        else
            texts << QString::number(group == 0 ? current.lpGroup1Channels[std::size_t(ch)]
                                                : current.lpGroup2Channels[std::size_t(ch)]);
    }
    return texts;
}

// Compares texts, so both sides of a setting have to be formatted alike. Settings that were not
// asked for or not sent are skipped.
QStringList readBackDifferences(const SetExpectation& e, const MeterValues& v) {
    QStringList out;
    const auto differs = [&out](PendingCommand c, const QString& wrote, const QString& holds) {
        if (wrote != holds)
            out << QStringLiteral("%1: wrote %2, the meter holds %3")
                       .arg(settingName(c), wrote, holds);
    };
    // A value the meter did not deliver becomes a text that matches no number, so it is reported
    // as a difference.
    const auto orNone = [](const auto& optional, auto text) {
        return optional ? text(*optional) : QStringLiteral("nothing (not read)");
    };
    const SetArgs& s = e.set;
    // The one register value a command sent.
    const auto sent = [&e](PendingCommand c) -> std::optional<std::uint16_t> {
        // A command that is not in `written` gives nothing, and its comparison is then left out.
        const auto it = e.written.find(c);
        if (it == e.written.end()) return std::nullopt;
        return firstRegisterValue(*it);
    };
    if (const auto ct = sent(PendingCommand::CT_Ratio))
        differs(PendingCommand::CT_Ratio, QString::number(*ct),
                orNone(v.ctRatio, [](std::uint16_t n) { return QString::number(n); }));
    if (const auto tenths = sent(PendingCommand::PT_Ratio)) {
        // Compared as the register holds it: tenths.
        differs(PendingCommand::PT_Ratio, QString::number(*tenths / 10.0),
                orNone(v.ptRatio,
                       [](double r) { return QString::number(std::lround(r * 10) / 10.0); }));
    }
    if (const auto it = e.written.find(PendingCommand::change_VT); it != e.written.end()) {
        // The value the meter was sent: single precision, truncated.
        const double wrote = Regs_to_Float(std::get<ByteWrite>(*it).bytes);
        // Nine significant digits are enough to tell any two single precision values apart.
        differs(PendingCommand::change_VT, QString::number(wrote, 'g', 9),
                orNone(v.ptRatio2, [](double r) { return QString::number(r, 'g', 9); }));
    }
    if (s.timeNow || s.time) {
        // The meter's clock has run on since the write, so the time passed is added before
        // comparing.
        const QDateTime expected = e.clockWritten.addMSecs(e.msSinceClockWrite);
        // An invalid clock counts as one second beyond the tolerance and is therefore reported. A
        // valid one may be off by 3 seconds either way; 4 is reported.
        const qint64 off = v.meterClock.isValid() ? std::llabs(v.meterClock.secsTo(expected))
                                                  : kClockToleranceSeconds + 1;
        if (off > kClockToleranceSeconds)
            out << QStringLiteral("%1: wrote %2, the meter reads %3")
                       .arg(settingName(PendingCommand::SetTime),
                            e.clockWritten.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                            v.meterClock.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
    if (s.wiringIndex)
        differs(PendingCommand::ChangeWiring, wiringSettingTexts().value(*s.wiringIndex),
                wiringSettingTexts().value(v.wiringSetting, QString::number(v.wiringSetting)));
    for (const auto& [position, item] : s.displayItems)
        differs(PendingCommand::Display_Item,
                QStringLiteral("%1 at position %2").arg(item).arg(position + 1),
                QStringLiteral("%1 at position %2")
                    .arg(v.displayItems[std::size_t(position)])
                    .arg(position + 1));
    if (s.scrollIndex)
        differs(PendingCommand::Scroll_Time, QString::number(*s.scrollIndex + 3),
                QString::number(v.scrollTime));
    // The whole block is compared as one comma separated text, so a single changed channel gives
    // one line showing all the values.
    const auto group = [&](int g, const QStringList& texts) {
        QStringList holds{QString::number(v.lpDataCounter[std::size_t(g)]),
                          QString::number(v.lpInterval[std::size_t(g)])};
        for (int ch = 0; ch < (g == 0 ? 12 : 8); ++ch)
            holds << QString::number(g == 0 ? v.lpGroup1Channels[std::size_t(ch)]
                                            : v.lpGroup2Channels[std::size_t(ch)]);
        differs(g == 0 ? PendingCommand::LP_G1_Set : PendingCommand::LP_G2_Set, texts.join(u','),
                holds.join(u','));
    };
    if (s.group1) group(0, e.group1Texts);
    if (s.group2) group(1, e.group2Texts);
    if (const auto address = sent(PendingCommand::Modbus_Add))
        differs(PendingCommand::Modbus_Add, QString::number(*address), QString::number(v.address));
    QStringList bauds;
    for (const int speed : kBaudRates)
        bauds << QString::number(speed);
    // Baud code 1 is the first speed in the list. A code outside the list becomes "code N", which
    // differs from every speed.
    if (s.baudIndex)
        differs(PendingCommand::Modbus_BaudRate, bauds.value(*s.baudIndex),
                bauds.value(v.baudCode - 1, QStringLiteral("code %1").arg(v.baudCode)));
    if (s.stopBitsIndex)
        differs(PendingCommand::Change_StopBit, QString::number(*s.stopBitsIndex + 1),
                QString::number(v.stopBits));
    return out;
}

} // namespace kv::console

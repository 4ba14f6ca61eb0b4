#include "ui/commissioning/profile_form_controls.h"

#include "commissioning/profile_diff.h"
#include "meter/meter_code_texts.h"
#include "settings/setting_commands.h"
#include "settings/setting_lists.h"
#include "ui/design_control.h"
#include "ui/main_form.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace kv {

namespace {

// Selects the entry `text` of a pick list; why not when the list has none.
std::optional<QString> pick(QComboBox* list, const QString& text, const QString& what) {
    const int i = list->findText(text);
    if (i < 0) return QObject::tr("the list of %1 does not offer %2").arg(what, text);
    list->setCurrentIndex(i);
    return std::nullopt;
}

std::optional<QString> setGroup(MainForm& f, int g, const LpGroupSettings& lp) {
    const char* listName = g == 0 ? "Combo_G1_Setting" : "Combo_G2_Setting";
    const auto list = [&](int i) { return designControl<QComboBox>(f, listName, i); };
    const QString group = QObject::tr("Group%1").arg(g + 1);
    if (auto e =
            pick(list(0), QString::number(lp.dataCounter), group + QObject::tr(" data counter")))
        return e;
    if (auto e = pick(list(1), QString::number(lp.interval), group + QObject::tr(" interval")))
        return e;
    for (int i = 0; i < kLpChannelCount[std::size_t(g)]; ++i)
        if (auto e = pick(list(2 + i), QString::number(lp.channels[std::size_t(i)]),
                          group + QObject::tr(" channel %1").arg(i + 1)))
            return e;
    return std::nullopt;
}

} // namespace

std::optional<QString> setControlsFor(MainForm& f, PendingCommand command, const ProfileSettings& p,
                                      int displayPosition) {
    switch (command) {
    case PendingCommand::Modbus_Add: {
        const QString text = QString::number(p.address);
        auto* list = designControl<QComboBox>(f, "Combo_Modbus_add");
        const int i = list->findText(text);
        // Picked from the list where it has the address, typed otherwise.
        if (i >= 0)
            list->setCurrentIndex(i);
        else
            list->setEditText(text);
        return std::nullopt;
    }
    case PendingCommand::Modbus_BaudRate:
        return pick(designControl<QComboBox>(f, "Combo_Modbus_BaudRate"),
                    QString::number(baudRateOf(p.baudCode)), QObject::tr("baud rates"));
    case PendingCommand::Change_StopBit:
        return pick(designControl<QComboBox>(f, "Combo_SetStopBit"), QString::number(p.stopBits),
                    QObject::tr("stop bits"));
    case PendingCommand::ChangeWiring:
        return pick(designControl<QComboBox>(f, "Combo_SetWiring"),
                    wiringSettingTexts().value(p.wiring, QString::number(p.wiring)),
                    QObject::tr("wirings"));
    case PendingCommand::CT_Ratio:
        designControl<QComboBox>(f, "Combo_CT_Ratio")->setEditText(QString::number(p.ctRatio));
        return std::nullopt;
    case PendingCommand::PT_Ratio:
        designControl<QComboBox>(f, "Combo_PT_Ratio")
            ->setEditText(settingText(p, {SettingId::PtRatio1, 0}));
        return std::nullopt;
    case PendingCommand::change_VT: {
        // primary / 1 is the ratio itself; the window computes in double and
        // sends a truncated float, so the text must give back the meter's float.
        designControl<QLineEdit>(f, "txtPT1")->setText(ptRatio2EntryText(p.ptRatio2));
        designControl<QLineEdit>(f, "txtPT2")->setText(QStringLiteral("1"));
        return std::nullopt;
    }
    case PendingCommand::Scroll_Time:
        return pick(designControl<QComboBox>(f, "Combo1"), QString::number(p.scrollTime),
                    QObject::tr("scroll times"));
    case PendingCommand::Display_Item:
        if (auto e = pick(designControl<QComboBox>(f, "Combo_Display_Ser_sel"),
                          QString::number(displayPosition + 1), QObject::tr("display positions")))
            return e;
        return pick(designControl<QComboBox>(f, "Combo_Display_Item_sel"),
                    QString::number(p.displayItems[std::size_t(displayPosition)]),
                    QObject::tr("display items"));
    case PendingCommand::LP_G1_Set:
        return setGroup(f, 0, p.lpGroups[0]);
    case PendingCommand::LP_G2_Set:
        return setGroup(f, 1, p.lpGroups[1]);
    default:
        return QObject::tr("not a setting of a profile");
    }
}

void pressButtonFor(MainForm& f, PendingCommand command) {
    const std::string_view name = settingCommand(command).button;
    designControl<QPushButton>(f, QLatin1String(name.data(), static_cast<qsizetype>(name.size())))
        ->click();
}

} // namespace kv

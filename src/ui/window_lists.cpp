#include "ui/window_lists.h"

namespace kv {

QStringList numberTexts(int first, int last) {
    QStringList out;
    for (int n = first; n <= last; ++n)
        out << QString::number(n);
    return out;
}

QStringList displayItemCodes() {
    return numberTexts(0, 10) + QStringList{QStringLiteral("12")} + numberTexts(101, 140);
}

QStringList loadProfileItemLines() {
    return {
        QStringLiteral("1 : Vln_avg(point)"),    QStringLiteral("2 : I_avg(point)"),
        QStringLiteral("3 : kW_avg(interval)"),  QStringLiteral("4 : kVar_avg(interval)"),
        QStringLiteral("5 : kVA_avg(interval)"), QStringLiteral("6 : PF_avg"),
        QStringLiteral("7 : kWh+(total)"),       QStringLiteral("8 : kWh-(total)"),
        QStringLiteral("9 : kvarh+(total)"),     QStringLiteral("10 : kvarh-(total)"),
        QStringLiteral("11 : kVAh(total)"),      QStringLiteral("12 : kWh(interval)"),
        QStringLiteral("13 : kvarh(interval)"),  QStringLiteral("14 : kVAh(interval)"),
    };
}

QStringList displayItemLines() {
    QStringList lines{
        QStringLiteral("1 : Meter ID 1"),
        QStringLiteral("2 : Meter ID 2"),
        QStringLiteral("3 : Date"),
        QStringLiteral("4 : Time"),
        QStringLiteral("5 : Modbus Slave Address"),
        QStringLiteral("6 : Modbus BaudRate"),
        QStringLiteral("7 : PT Ratio * CT Ratio"),
        QStringLiteral("8 : PT Ratio"),
        QStringLiteral("9 : CT Ratio"),
        QStringLiteral("10 : Kt"),
        // The meter's own text for code 12, cut short as the meter has it.
        QStringLiteral("12 : Modbus Stop Bi"),
    };
    static const char* const kLiveItems[] = {
        "Vln_a",
        "Vln_b",
        "Vln_c",
        "Vln_avg",
        "Vll_ab",
        "Vll_bc",
        "Vll_ca",
        "Vll_avg",
        "I_a",
        "I_b",
        "I_c",
        "I_avg",
        "kW_a",
        "kW_b",
        "kW_c",
        "kW_total",
        "kvar_a",
        "kvar_b",
        "kvar_c",
        "kvar_total",
        "kVA_a",
        "kVA_b",
        "kVA_c",
        "kVA_total",
        "PF_a",
        "PF_b",
        "PF_c",
        "PF_avg",
        "PhaseAngle_V_a",
        "PhaseAngle_V_b",
        "PhaseAngle_V_c",
        "PhaseAngle_I_a",
        "PhaseAngle_I_b",
        "PhaseAngle_I_c",
        "kWh_deliver",
        "kWh_receiver",
        "kvarh_lagging",
        "kvarh_leading",
        "kVAh",
    };
    int code = 101;
    for (const char* item : kLiveItems)
        lines << QStringLiteral("%1 : %2").arg(code++).arg(QLatin1String(item));
    return lines;
}

QString linesText(const QStringList& lines) {
    QString out;
    for (const QString& line : lines)
        out += line + QLatin1Char('\n');
    return out;
}

} // namespace kv

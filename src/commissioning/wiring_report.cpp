/*
 * Writes a wiring assessment as a report, once as plain text and once as an HTML page. Both
 * writers take their settings from reportSettings, their measurements from measurementRows and
 * their limits from kLimitTable, so a row added there shows up in both. The sequence of sections,
 * and the wording around them, is written out in each writer and has to be changed in both. The
 * assessment is only read here; its findings are printed in the order they come.
 */
#include "commissioning/wiring_report.h"

#include "meter/meter_code_texts.h"
#include "settings/setting_lists.h"

namespace kv {

namespace {

// The PC's and the meter's time share this format, so the two rows can be compared digit by digit.
const QString kTime = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Keeps a value that was not read apart from a measured zero, which prints as digits.
QString orUnread(const std::optional<double>& v, int decimals) {
    return v ? fixed(*v, decimals) : QStringLiteral("not read");
}

// Rows of the measurement table: name, then phase a, b, c and average/total.
QList<QStringList> measurementRows(const MeterValues& v) {
    // n is the number of values to print. The angles pass 3 because they have no average or total,
    // so their rows end one cell before the header does.
    const auto row = [](const QString& name, const auto& x, int decimals, int n) {
        QStringList r{name};
        for (int k = 0; k < n; ++k)
            r << fixed(x[k], decimals);
        return r;
    };
    return {row(QStringLiteral("V-N (V)"), v.phaseVoltage, 2, 4),
            row(QStringLiteral("V-L (V)"), v.lineVoltage, 2, 4),
            row(QStringLiteral("I (A)"), v.current, 3, 4),
            row(QStringLiteral("kW"), v.kW, 4, 4),
            row(QStringLiteral("kvar"), v.kvar, 4, 4),
            row(QStringLiteral("kVA"), v.kVA, 4, 4),
            row(QStringLiteral("PF"), v.pf, 4, 4),
            row(QStringLiteral("Angle-V (°)"), v.voltageAngle, 2, 3),
            row(QStringLiteral("Angle-I (°)"), v.currentAngle, 2, 3)};
}

// The first cell heads the row names; the others must keep the order of the values in
// measurementRows.
const QStringList kMeasurementHeader{QStringLiteral(""), QStringLiteral("A"), QStringLiteral("B"),
                                     QStringLiteral("C"), QStringLiteral("avg/total")};

// Text longer than the width is kept whole, so a long name or value pushes the rest of its line to
// the right instead of losing characters.
QString pad(const QString& s, int width) {
    return s.leftJustified(width);
}

// "  V-N (V)       230.10        ..." without trailing blanks.
QString tableLine(const QStringList& cells) {
    QString line = QStringLiteral("  ");
    for (const QString& c : cells)
        line += pad(c, 14);
    while (line.endsWith(u' '))
        line.chop(1);
    return line + u'\n';
}

} // namespace

// Returns plain, unescaped text in display order; padding and HTML escaping are left to the
// writers.
QList<QPair<QString, QString>> reportSettings(const WiringAssessment& a) {
    const MeterValues& v = a.values;
    // The wiring setting is used as an index into this list, and a number outside it falls back to
    // the default passed to value().
    const QStringList wirings = wiringSettingTexts();
    // No row is dropped when its value is unavailable. A baud or wiring code without a known
    // meaning is printed as its number, with a baud rate of 0 counting as unknown, and an invalid
    // clock, a missing drift or an unread ratio gets words instead.
    return {
        {QStringLiteral("Serial"), v.serial},
        {QStringLiteral("PC time"), a.pcTime.toString(kTime)},
        {QStringLiteral("Meter time"),
         v.meterClock.isValid() ? v.meterClock.toString(kTime) : QStringLiteral("not a date")},
        {QStringLiteral("Clock drift (PC - meter)"),
         a.drift ? clockDriftText(*a.drift) : QStringLiteral("unknown")},
        {QStringLiteral("Modbus address"), QString::number(v.address)},
        {QStringLiteral("Baud rate"), baudRateOfCode(v.baudCode) != 0
                                          ? QString::number(baudRateOfCode(v.baudCode))
                                          : QStringLiteral("code %1").arg(v.baudCode)},
        {QStringLiteral("Stop bits"), QString::number(v.stopBits)},
        {QStringLiteral("Wiring setting"),
         wirings.value(v.wiringSetting, QStringLiteral("code %1").arg(v.wiringSetting))},
        {QStringLiteral("Wiring the meter works with"),
         wiringText(v.wiringCode).value_or(QStringLiteral("code %1").arg(v.wiringCode))},
        {QStringLiteral("Phase sequence"), phasorText(v.phaseSequenceCode)},
        {QStringLiteral("Angles read"), angleConventionText(a.angles)},
        {QStringLiteral("Total kVA"), kvaSumText(a.kvaSum)},
        {QStringLiteral("CT ratio"),
         v.ctRatio ? QString::number(*v.ctRatio) : QStringLiteral("not read")},
        {QStringLiteral("PT ratio 1"), orUnread(v.ptRatio, 1)},
        {QStringLiteral("PT ratio 2"), orUnread(v.ptRatio2, 3)},
        {QStringLiteral("Frequency (Hz)"), orUnread(v.frequency, 3)},
    };
}

QString wiringReportText(const WiringAssessment& a) {
    QString out = QStringLiteral("Wiring check of meter %1 at %2\n\n")
                      .arg(a.values.serial, a.pcTime.toString(kTime));
    out += QStringLiteral("Meter\n");
    for (const auto& [name, value] : reportSettings(a))
        out += QStringLiteral("  ") + pad(name + u':', 30) + value + u'\n';

    out += QStringLiteral("\nMeasurements\n");
    out += tableLine(kMeasurementHeader);
    for (const QStringList& r : measurementRows(a.values))
        out += tableLine(r);

    out += QStringLiteral("\nFindings\n");
    if (a.findings.isEmpty()) out += QStringLiteral("  None: the wiring and the values agree.\n");
    for (const Finding& f : a.findings) {
        // One arg() call fills both places, so a percent sign followed by a digit inside a
        // finding's text is not taken for a placeholder.
        out += QStringLiteral("  [%1] %2\n").arg(severityText(f.severity), f.text);
        if (!f.numbers.isEmpty()) out += QStringLiteral("      %1\n").arg(f.numbers);
    }

    // The wording comes from the table but the value from a.limits, so a limit that a caller
    // changed is reported with its changed value.
    out += QStringLiteral("\nLimits\n");
    for (const LimitRow& row : kLimitTable)
        out += QStringLiteral("  %1: %2\n")
                   .arg(QString::fromUtf8(row.meaning), limitValueText(a.limits, row.limit));
    return out;
}

QString wiringReportHtml(const WiringAssessment& a) {
    // Each text inserted below passes through this, fixed names included. A new cell needs it too,
    // since a < or & in a value would otherwise be read as markup.
    const auto e = [](const QString& s) { return s.toHtmlEscaped(); };
    // The page declares UTF-8, so the returned string has to be saved in that encoding or the
    // degree signs come out wrong.
    QString h = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                               "<title>Wiring check %1</title></head><body>\n")
                    .arg(e(a.values.serial));
    h += QStringLiteral("<h1>Wiring check of meter %1 at %2</h1>\n")
             .arg(e(a.values.serial), e(a.pcTime.toString(kTime)));
    h += QStringLiteral("<h2>Meter</h2>\n<table>\n");
    for (const auto& [name, value] : reportSettings(a))
        h += QStringLiteral("<tr><th align=\"left\">%1</th><td>%2</td></tr>\n")
                 .arg(e(name), e(value));
    h += QStringLiteral("</table>\n<h2>Measurements</h2>\n<table border=\"1\">\n<tr>");
    for (const QString& c : kMeasurementHeader)
        h += QStringLiteral("<th>%1</th>").arg(e(c));
    h += QStringLiteral("</tr>\n");
    for (const QStringList& r : measurementRows(a.values)) {
        // The row's name becomes a header cell, so the values start at index 1. The loop runs to
        // the row's own size because the angle rows are shorter than the others.
        h += QStringLiteral("<tr><th align=\"left\">%1</th>").arg(e(r.first()));
        for (qsizetype i = 1; i < r.size(); ++i)
            h += QStringLiteral("<td align=\"right\">%1</td>").arg(e(r[i]));
        h += QStringLiteral("</tr>\n");
    }
    h += QStringLiteral("</table>\n<h2>Findings</h2>\n");
    if (a.findings.isEmpty())
        h += QStringLiteral("<p>None: the wiring and the values agree.</p>\n");
    else {
        h += QStringLiteral("<ul>\n");
        for (const Finding& f : a.findings)
            h += QStringLiteral("<li><b>%1</b>: %2<br><small>%3</small></li>\n")
                     .arg(e(severityText(f.severity)), e(f.text), e(f.numbers));
        h += QStringLiteral("</ul>\n");
    }
    h += QStringLiteral("<h2>Limits</h2>\n<table>\n");
    for (const LimitRow& row : kLimitTable)
        h += QStringLiteral("<tr><td>%1</td><td align=\"right\">%2</td></tr>\n")
                 .arg(e(QString::fromUtf8(row.meaning)), e(limitValueText(a.limits, row.limit)));
    h += QStringLiteral("</table>\n</body></html>\n");
    return h;
}

} // namespace kv

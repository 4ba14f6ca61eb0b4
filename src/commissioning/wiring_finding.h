#pragma once

#include <QList>
#include <QString>

namespace kv {

// How much a finding matters to the person commissioning the meter.
enum class Severity {
    Info,    // worth knowing, nothing wrong
    Warning, // check the installation or the meter's settings
    Fault,   // the meter measures wrongly as it is connected
};

QString severityText(Severity s); // "info", "warning", "fault"

// One result of the wiring check or of a cross-check.
struct Finding {
    Severity severity = Severity::Info;
    QString code;    // stable key such as "ct-reversed:B", for tests and filters
    QString text;    // a plain sentence
    QString numbers; // the values behind it
};

// Shared by the checks: phase letters and numbers as the report writes them.
QString phaseLetter(int k); // 0 -> "A"
QString fixed(double v, int decimals);
double wrap180(double degrees); // into (-180, 180]

} // namespace kv

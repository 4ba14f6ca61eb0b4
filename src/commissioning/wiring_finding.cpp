/*
 * Turns severities, phase numbers and values into the text that findings and reports show, and
 * folds angles into one turn.
 */
#include "commissioning/wiring_finding.h"

#include <cmath>

namespace kv {

QString severityText(Severity s) {
    switch (s) {
    case Severity::Info:
        return QStringLiteral("info");
    case Severity::Warning:
        return QStringLiteral("warning");
    case Severity::Fault:
        return QStringLiteral("fault");
    }
    return {};
}

QString phaseLetter(int k) {
    return QString(QChar(u'A' + k));
}

QString fixed(double v, int decimals) {
    // No "-0.0" in a report.
    QString t = QString::number(v, 'f', decimals);
    if (t.startsWith(u'-') && t.mid(1).toDouble() == 0.0) t.remove(0, 1);
    return t;
}

double wrap180(double degrees) {
    double w = std::fmod(degrees, 360.0);
    // fmod keeps the sign of its input, so both ends need folding: 270 becomes -90, -190 becomes
    // 170 and -180 becomes 180.
    if (w <= -180.0) w += 360.0;
    if (w > 180.0) w -= 360.0;
    return w;
}

} // namespace kv

#pragma once

#include "commissioning/wiring_assessment.h"

#include <QList>
#include <QPair>
#include <QString>

namespace kv {

// The meter's identity, time and settings as the report lists them.
QList<QPair<QString, QString>> reportSettings(const WiringAssessment& a);

// The whole report: the meter's serial, the time, its settings, the
// measurements, every finding with its numbers, and the limits used.
QString wiringReportText(const WiringAssessment& a);
QString wiringReportHtml(const WiringAssessment& a);

} // namespace kv

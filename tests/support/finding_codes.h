#pragma once

#include "commissioning/wiring_finding.h"

#include <QStringList>

namespace kvtest {

// The codes of a list of findings, sorted, to compare with an expected set.
inline QStringList findingCodes(const QList<kv::Finding>& findings) {
    QStringList out;
    for (const kv::Finding& f : findings)
        out << f.code;
    out.sort();
    return out;
}

// "fault ct-reversed:B": the severity and the code (with its phase) of each
// finding, sorted, so that a row names what it expects in full.
inline QStringList findingKeys(const QList<kv::Finding>& findings) {
    QStringList out;
    for (const kv::Finding& f : findings)
        out << kv::severityText(f.severity) + u' ' + f.code;
    out.sort();
    return out;
}

} // namespace kvtest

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

} // namespace kvtest

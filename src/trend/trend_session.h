#pragma once

#include "meter/meter_values.h"
#include "trend/trend_history.h"
#include "trend/trend_recorder.h"

#include <QString>
#include <optional>
#include <vector>

namespace kv {

// What the passes of a session leave for the trend: the history the chart
// draws from, the latest values and the recording, if one runs.
struct TrendSession {
    struct Added {
        bool values = false; // the pass brought its poll block
        QString recordError; // the recording stopped on this pass
    };
    // Takes one pass that ended at `at` (the PC's local time).
    Added addPass(const QDateTime& at, const MeterValues& pass);

    TrendHistory history;
    TrendRecorder recorder;
    std::optional<TrendSample> latest;
    // Where the passes come from another meter (another serial number) than
    // the pass before: the trend starts a new segment there. Those before
    // the oldest sample kept are dropped.
    struct MeterChange {
        qint64 ms = 0;
        QString serial;
    };
    std::vector<MeterChange> meterChanges;
    QString serial; // of the newest pass
};

} // namespace kv

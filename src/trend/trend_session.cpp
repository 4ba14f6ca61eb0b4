/*
 * Feeds one pass into the history, the latest sample, the list of meter changes and the recorder.
 * A pass without its poll block changes nothing.
 */
#include "trend/trend_session.h"

#include "meter/meter_values.h"

namespace kv {

TrendSession::Added TrendSession::addPass(const QDateTime& at, const MeterValues& values) {
    if (!values.pollBlock) return {};
    const TrendSample sample = trendSample(values);
    latest = sample;
    history.append(at.toMSecsSinceEpoch(), sample);
    // Read back because append may have raised the time, and the change must carry the time its
    // sample has.
    const qint64 ms = history.time(history.size() - 1);
    if (!serial.isEmpty() && values.serial != serial) meterChanges.push_back({ms, values.serial});
    serial = values.serial;
    const qint64 oldest = history.time(0);
    while (!meterChanges.empty() && meterChanges.front().ms < oldest)
        meterChanges.erase(meterChanges.begin());
    return {true, recorder.append(at, sample)};
}

} // namespace kv

#include "trend/trend_session.h"

#include "polling/meter_values.h"

namespace kv {

TrendSession::Added TrendSession::addPass(const QDateTime& at, const PassReadings& pass) {
    const std::optional<MeterValues> values = decodeMeterValues(pass);
    if (!values) return {};
    const TrendSample sample = trendSample(*values);
    latest = sample;
    history.append(at.toMSecsSinceEpoch(), sample);
    return {true, recorder.append(at, sample)};
}

} // namespace kv

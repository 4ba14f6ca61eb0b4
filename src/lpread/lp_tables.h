#pragma once

#include "lpread/lp_data.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace kv {

// A gap: `missing` intervals are absent between the intervals at `before`
// and `after` (seconds of the meter's clock).
struct LpGap {
    std::int64_t before = 0;
    std::int64_t after = 0;
    std::int64_t missing = 0;
};

// Every section with the same channels, as one time series: each interval
// once (the record read last wins where the file holds one twice), sorted.
struct LpTable {
    QStringList channels;      // as written in the file
    QStringList columnNames;   // unique and never empty, for an export header
    std::vector<int> sections; // indexes into LpData::sections, in file order
    std::vector<std::int64_t> times;
    std::vector<int> lines;       // the file line each interval's values come from
    std::vector<int> intervals;   // 1-based position of the record in its section
    std::vector<int> rowSections; // the section each interval's values come from
    // Channel by channel (each channel's values in time order, for drawing
    // one line): channels.size() x rows.
    std::vector<double> values;
    // The interval length: the most common step between intervals (0 when
    // fewer than two intervals).
    std::int64_t step = 0;
    std::vector<LpGap> gaps;
    std::int64_t missingIntervals = 0; // the sum of the gaps' missing intervals
    // Timestamps that stood more than once in the file, each once, and the
    // number of records beyond the first.
    std::vector<std::int64_t> repeatedTimes;
    std::int64_t repeatedRecords = 0;

    qsizetype rowCount() const { return static_cast<qsizetype>(times.size()); }
    const double* channelValues(qsizetype channel) const {
        return values.data() + channel * rowCount();
    }
    double value(qsizetype row, qsizetype channel) const {
        return values[static_cast<std::size_t>(channel * rowCount() + row)];
    }
};

// One table per set of channels, in the order the sets first appear.
std::vector<LpTable> lpTables(const LpData& data);

// Names for an export header: empty names become "channel_<n>", a name that
// stands twice gets "_2", "_3" … on its later columns.
QStringList lpUniqueColumnNames(const QStringList& channels);

// What a channel measures, for the axis it goes on.
enum class LpChannelKind { Energy, Power, Voltage, Current, PowerFactor, Other };
LpChannelKind lpChannelKind(const QString& name);

} // namespace kv

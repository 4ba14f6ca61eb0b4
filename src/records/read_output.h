#pragma once

#include "records/read_record.h"

#include <QByteArray>

namespace kv {

// Each gives the bytes for stdout; every record ends with a newline.

// "Name<blanks>value unit" lines, then an empty line.
QByteArray formatText(const ReadRecord& record);

// One JSON object on one line:
//   {"time": ISO 8601 UTC, "complete": bool, "serial", "meter_time", "wiring",
//    "phase_sequence": strings (empty when not read),
//    "values": {key: {"value": number or null, "unit": string}}}
// The keys and units are those of readRecord(); new keys may be added, none
// is renamed or removed. A number is the meter's value exactly (the shortest
// text of its float); null when the pass did not bring it or the meter sent
// NaN or an infinity.
QByteArray formatJson(const ReadRecord& record);

// The column line: time, complete, then every field's key.
QByteArray csvHeader(const ReadRecord& record);
// One row; text fields quoted when they hold a comma, quote or line break.
QByteArray csvRow(const ReadRecord& record);

// InfluxDB line protocol: measurement "kv4870", tag serial, complete, the
// meter's clock, wiring and phase sequence as string fields, the finite
// numeric fields the pass brought (counts as integers, "5i"), nanosecond
// time stamp.
QByteArray formatInflux(const ReadRecord& record);

} // namespace kv

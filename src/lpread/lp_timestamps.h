#pragma once

#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>

namespace kv {

// The record's date "2011/1/27" (year/month/day, no padding) and time
// "8:5:0" as seconds since 1970-01-01 of the meter's clock, which knows no
// time zone. Nothing for texts that are no valid day or time of day.
std::optional<std::int64_t> lpRecordTime(QByteArrayView date, QByteArrayView time);
// 2011-01-27T01:15:00
QString lpIsoTimestamp(std::int64_t secs);
// The same into a buffer of at least 20 characters; returns the length written (19).
int lpIsoTimestamp(std::int64_t secs, char* out);

} // namespace kv

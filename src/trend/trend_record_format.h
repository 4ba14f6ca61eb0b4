#pragma once

#include "trend/trend_channels.h"

#include <QByteArray>
#include <QDateTime>
#include <span>

namespace kv {

// The recorded file is UTF-8 CSV with CR LF line ends: a header line naming
// the columns, then one row a pass.

// "Time,voltage_n_a,pf_a\r\n" for the channels given, in that order: the
// quantities' keys, the column names of `kv4870 read --format csv`.
QByteArray trendRecordHeader(std::span<const std::size_t> channels);

// "2026-12-18T19:45:12.345,230.1,0.95\r\n": the PC's local time of the pass
// to the millisecond, then the chosen values with '.' decimals, each the
// shortest text that gives back the meter's float; a value the pass did not
// bring is an empty field.
QByteArray trendRecordRow(const QDateTime& at, const TrendSample& sample,
                          std::span<const std::size_t> channels);

// The value's text as in a row.
QByteArray trendValueText(float value);

} // namespace kv

#pragma once

#include "logger/log_record.h"

#include <QByteArray>

namespace kv::logger {

// One InfluxDB line protocol point: measurement "kv4870", tags serial,
// address, line and name, a float field per quantity present, seq as an
// integer, complete as a boolean, the time in nanoseconds. The same series
// and time make a repeated point overwrite itself.
QByteArray lineProtocol(const LogRecord& record);

} // namespace kv::logger

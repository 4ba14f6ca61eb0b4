#pragma once

#include <QString>

namespace kv::console {

// "1200/65535 intervals, 123.4/s, 0:08:41 left" for the terminal's progress
// line. `done` of `total` are in the file; this run saved `doneNow` of them in
// `elapsedMs`, which gives the rate. Rate and time left appear once this run
// saved some.
QString lpProgressLine(int done, int total, int doneNow, qint64 elapsedMs);

} // namespace kv::console

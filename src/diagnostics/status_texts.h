#pragma once

#include <QString>
#include <cstdint>

namespace kv {

// "/dev/ttyUSB0 · 19200 baud · 1 stop bit · address 1 · On Line" from the
// port's device, its settings string ("19200,n,8,1") and the window's state.
QString linkSummaryText(const QString& device, const QString& settings, int address, bool onLine);

// "passes 12 · last good reply 0.4 s ago · 0 errors in the last minute";
// `sinceGoodUs` < 0: no good reply yet.
QString linkCountersText(int passes, std::int64_t sinceGoodUs, int errorsLastMinute);

} // namespace kv

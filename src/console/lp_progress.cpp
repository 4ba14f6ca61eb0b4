/*
 * Makes the progress text from its arguments alone, so a caller may redraw at any moment with
 * fresh counts.
 */
#include "console/lp_progress.h"

#include <algorithm>

namespace kv::console {

QString lpProgressLine(int done, int total, int doneNow, qint64 elapsedMs) {
    done = std::clamp(done, 0, total);
    QString line = QStringLiteral("%1/%2 intervals").arg(done).arg(total);
    if (elapsedMs <= 0 || doneNow <= 0) return line;
    const double rate = doneNow * 1000.0 / double(elapsedMs);
    // Adding 0.5 rounds to whole seconds: 64335 intervals at 123.4/s take 521.35, so 521, shown as
    // 0:08:41.
    const qint64 left = qint64((total - done) / rate + 0.5);
    return line + QStringLiteral(", %1/s, %2:%3:%4 left")
                      .arg(rate, 0, 'f', 1)
                      .arg(left / 3600)
                      .arg(left / 60 % 60, 2, 10, QLatin1Char('0'))
                      .arg(left % 60, 2, 10, QLatin1Char('0'));
}

} // namespace kv::console

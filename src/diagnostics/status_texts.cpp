/*
 * Builds the two status lines as plain text from values the caller passes in, keeping no state
 * between calls.
 */
#include "diagnostics/status_texts.h"

#include "modbus/network_address.h"
#include "modbus/port_names.h"

namespace kv {

QString linkSummaryText(const QString& device, const QString& settings, int address, bool onLine) {
    const LineSettings s = parseLineSettings(settings);
    // A gateway's serial side is set up on the gateway: the window's lists
    // stay as they are, and the status says they do not count.
    const bool network = isNetworkDeviceName(device);
    // On a network port one sentence covers both baud rate and stop bits, so the stop-bit entry is
    // left empty and drops out in the loop below.
    const QString parts[] = {
        device.isEmpty() ? QStringLiteral("no port opened") : device,
        network ? QStringLiteral("baud rate and stop bits do not apply on a network port")
                : QStringLiteral("%1 baud").arg(s.baud),
        network           ? QString()
        : s.stopBits == 1 ? QStringLiteral("1 stop bit")
                          : QStringLiteral("%1 stop bits").arg(s.stopBits),
        QStringLiteral("address %1").arg(address),
        onLine ? QStringLiteral("On Line") : QStringLiteral("Off Line"),
    };
    QString out;
    // The separator goes in front of a part only once something has been written, so a skipped
    // part leaves no doubled or leading dot.
    for (const QString& p : parts)
        if (!p.isEmpty()) out += (out.isEmpty() ? QString() : QStringLiteral(" · ")) + p;
    return out;
}

QString linkCountersText(int passes, std::int64_t sinceGoodUs, int errorsLastMinute) {
    // Any negative age stands for "never"; otherwise microseconds become seconds with one decimal,
    // so 400,000 reads 0.4 s.
    const QString since = sinceGoodUs < 0
                              ? QStringLiteral("no good reply yet")
                              : QStringLiteral("last good reply %1 s ago")
                                    .arg(static_cast<double>(sinceGoodUs) / 1e6, 0, 'f', 1);
    return QStringLiteral("passes %1 · %2 · %3 errors in the last minute")
        .arg(passes)
        .arg(since)
        .arg(errorsLastMinute);
}

} // namespace kv

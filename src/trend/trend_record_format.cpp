/*
 * Turns channel lists and samples into CSV bytes. Header and row each walk the list they are
 * given, so the columns match only if both get the same channels in the same order.
 */
#include "trend/trend_record_format.h"

#include <charconv>
#include <cmath>

namespace kv {

QByteArray trendRecordHeader(std::span<const std::size_t> channels) {
    QByteArray out = "Time";
    for (std::size_t c : channels)
        out += ',' + trendChannel(c).key.toUtf8();
    return out + "\r\n";
}

QByteArray trendValueText(float value) {
    if (!std::isfinite(value)) return {};
    char buf[32];
    // to_chars ignores the locale, and 32 bytes are enough for a float's shortest form.
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return QByteArray(buf, r.ptr - buf);
}

QByteArray trendRecordRow(const QDateTime& at, const TrendSample& sample,
                          std::span<const std::size_t> channels) {
    QByteArray out = at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toLatin1();
    for (std::size_t c : channels)
        out += ',' + trendValueText(sample.at(c));
    return out + "\r\n";
}

} // namespace kv

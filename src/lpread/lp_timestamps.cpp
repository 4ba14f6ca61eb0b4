/*
 * Converts between the date and time texts of a record and seconds since 1970-01-01, through
 * Julian day numbers. No time zone is applied in either direction, so a time read by lpRecordTime
 * comes out of lpIsoTimestamp with the same clock reading.
 */
#include "lpread/lp_timestamps.h"

#include <QDate>
#include <cstdio>

namespace kv {

namespace {

constexpr std::int64_t kDay = 86400;
const std::int64_t kEpochJulianDay = QDate(1970, 1, 1).toJulianDay();

// Whole unsigned numbers of up to `maxDigits` digits separated by `sep`.
template <int N> bool splitNumbers(QByteArrayView text, char sep, int maxDigits, int (&out)[N]) {
    qsizetype i = 0;
    for (int k = 0; k < N; ++k) {
        if (k > 0) {
            if (i >= text.size() || text[i] != sep) return false;
            ++i;
        }
        int n = 0, digits = 0;
        // The digit limit keeps n small enough for an int. A digit too many is left unread and
        // then fails the separator or the end test.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < maxDigits) {
            n = n * 10 + (text[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0) return false;
        out[k] = n;
    }
    return i == text.size();
}

} // namespace

std::optional<std::int64_t> lpRecordTime(QByteArrayView date, QByteArrayView time) {
    int d[3], t[3];
    if (!splitNumbers(date, '/', 4, d) || !splitNumbers(time, ':', 2, t)) return std::nullopt;
    const QDate day(d[0], d[1], d[2]);
    if (!day.isValid() || t[0] > 23 || t[1] > 59 || t[2] > 59) return std::nullopt;
    // 1970/1/2 with 0:0:5 gives 1 * 86400 + 5 = 86405.
    return (day.toJulianDay() - kEpochJulianDay) * kDay + t[0] * 3600 + t[1] * 60 + t[2];
}

int lpIsoTimestamp(std::int64_t secs, char* out) {
    std::int64_t days = secs / kDay, rest = secs % kDay;
    // Division rounds towards zero, so times before 1970 need a day borrowed: -1 gives day 0 and
    // rest -1, which become day -1 and 86399, that is 1969-12-31T23:59:59.
    if (rest < 0) {
        rest += kDay;
        --days;
    }
    int y = 0, m = 0, d = 0;
    QDate::fromJulianDay(days + kEpochJulianDay).getDate(&y, &m, &d);
    const int h = int(rest / 3600), mi = int(rest / 60 % 60), s = int(rest % 60);
    // Years 0..9999 keep the width of 19; the meter's clock counts from 2000.
    return std::snprintf(out, 20, "%04d-%02d-%02dT%02d:%02d:%02d", y, m, d, h, mi, s);
}

QString lpIsoTimestamp(std::int64_t secs) {
    char buf[32];
    const int n = lpIsoTimestamp(secs, buf);
    return QString::fromLatin1(buf, n);
}

} // namespace kv

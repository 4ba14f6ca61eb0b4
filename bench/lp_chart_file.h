/*
 * Builds a synthetic load-profile file in memory, two header lines and then one record per
 * interval. Every value follows from the interval and channel numbers and all dates are fixed, so
 * equal arguments give the same data on each run.
 */
#pragma once
// A load-profile file of `intervals` x 12 channels written by the download's
// own line functions: six channels with a daily curve, six counters.
#include "loadprofile/lp_csv.h"

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <cmath>

namespace kvbench {

inline QByteArray lpChartFile(int intervals) {
    QStringList codes;
    for (int c = 1; c <= 12; ++c)
        codes << QString::number(c);
    QStringList lines{kv::lpHeaderDateLine(QLocale::c(), QDateTime(QDate(2024, 1, 1), QTime(0, 0))),
                      kv::lpHeaderColumnLine(kv::lpColumnNames(codes, 12))};
    // UTC has no daylight-saving jumps, so the 900 s steps stay even in the written local-looking
    // times.
    const QDateTime start(QDate(2022, 3, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < intervals; ++i) {
        const QDateTime t = start.addSecs(900LL * i);
        kv::LpRecord r;
        r.date = QStringLiteral("%1/%2/%3")
                     .arg(t.date().year())
                     .arg(t.date().month())
                     .arg(t.date().day());
        r.time = QStringLiteral("%1:%2:%3").arg(t.time().hour()).arg(t.time().minute()).arg(0);
        // 96 intervals of 15 minutes make a day, one full sine period.
        const double day = std::sin(i * 2 * M_PI / 96);
        // Channels 0 to 5 swing by 20 around their own level with a ripple of 0 to 12; 6 to 11
        // only climb. Channel 6 at interval 4 is 6000 + 4 * 0.25 * 1 = 6001.
        for (int c = 0; c < 12; ++c)
            r.values << kv::lpValueText(c < 6 ? 100 * (c + 1) + 20 * day + (i * 7 + c) % 13
                                              : 1000.0 * c + i * 0.25 * (c - 5));
        lines << kv::lpRecordLine(r);
    }
    return kv::lpFileBytes(lines);
}

} // namespace kvbench

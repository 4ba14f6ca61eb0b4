#include "lpread/lp_decimate.h"
#include "lpread/lp_pyramid.h"

#include <QTest>
#include <algorithm>
#include <cmath>

using namespace kv;

namespace {

constexpr std::int64_t kStep = 900;

struct Channel {
    std::vector<std::int64_t> times;
    std::vector<double> values;
};

// `n` intervals of a day's curve with spikes; `gapAt` > 0 leaves out
// `gapLength` intervals from there; every `nanEvery`-th value is no number or
// infinite, in turn;
// `repeatAt` > 0 writes that interval twice.
Channel channel(int n, int gapAt = 0, int gapLength = 0, int nanEvery = 0, int repeatAt = 0) {
    Channel c;
    for (int i = 0; i < n; ++i) {
        if (gapAt > 0 && i >= gapAt && i < gapAt + gapLength) continue;
        double v = std::sin(i * 2 * M_PI / 96) * 50 + (i * 7) % 13;
        if (i % 1777 == 5) v += 900;
        if (i % 2311 == 9) v -= 700;
        if (nanEvery > 0 && i % nanEvery == 0) v = i % (2 * nanEvery) == 0 ? NAN : INFINITY;
        c.times.push_back(kStep * i);
        c.values.push_back(v);
        if (i == repeatAt && repeatAt > 0) {
            c.times.push_back(kStep * i);
            c.values.push_back(v + 300);
        }
    }
    return c;
}

} // namespace

class TestLpPyramid : public QObject {
    Q_OBJECT
  private slots:
    void levelsKeepEachBucketsExtremes_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("gapAt");
        QTest::addColumn<int>("gapLength");
        QTest::addColumn<int>("nanEvery");
        QTest::addColumn<int>("repeatAt");
        QTest::newRow("a full file") << 65535 << 0 << 0 << 0 << 0;
        QTest::newRow("odd length") << 1001 << 0 << 0 << 0 << 0;
        QTest::newRow("a gap of 5000 intervals") << 30000 << 10003 << 5000 << 0 << 0;
        QTest::newRow("a gap of 3 intervals") << 3000 << 1001 << 3 << 0 << 0;
        QTest::newRow("values that are no number or infinite") << 5000 << 0 << 0 << 3 << 0;
        QTest::newRow("a repeated interval with the largest value") << 5000 << 0 << 0 << 0 << 1778;
    }
    // Every bucket of every level holds its smallest and its largest value
    // and nothing else; a bucket without values holds nothing; each level has
    // at most half the points of the one below.
    void levelsKeepEachBucketsExtremes() {
        QFETCH(int, n);
        QFETCH(int, gapAt);
        QFETCH(int, gapLength);
        QFETCH(int, nanEvery);
        QFETCH(int, repeatAt);
        const Channel c = channel(n, gapAt, gapLength, nanEvery, repeatAt);
        const LpPyramid p = lpBuildPyramid(c.times, c.values.data(), 1, kStep);
        QVERIFY(p.levels.size() >= 5);
        std::size_t below = c.times.size();
        for (const LpPyramidLevel& level : p.levels) {
            // Each side of a gap may end in a part of a bucket.
            QVERIFY2(level.rows.size() <= below / 2 + 4,
                     qPrintable(QStringLiteral("%1 of %2").arg(level.rows.size()).arg(below)));
            below = level.rows.size();
            QVERIFY(std::is_sorted(level.rows.begin(), level.rows.end()));
            const auto bucket = [&](std::size_t row) {
                return (c.times[row] - c.times.front()) / level.bucketSecs;
            };
            // The buckets' extremes from every row.
            std::map<std::int64_t, std::pair<double, double>> extremes;
            for (std::size_t r = 0; r < c.times.size(); ++r) {
                if (!std::isfinite(c.values[r])) continue;
                auto [it, fresh] = extremes.try_emplace(bucket(r), c.values[r], c.values[r]);
                it->second.first = std::min(it->second.first, c.values[r]);
                it->second.second = std::max(it->second.second, c.values[r]);
            }
            std::map<std::int64_t, std::vector<double>> kept;
            for (std::uint32_t r : level.rows) {
                QVERIFY(std::isfinite(c.values[r]));
                kept[bucket(r)].push_back(c.values[r]);
            }
            QCOMPARE(kept.size(), extremes.size());
            for (const auto& [b, values] : kept) {
                QVERIFY(extremes.count(b));
                QVERIFY(values.size() <= 2);
                const auto [lo, hi] = extremes[b];
                QCOMPARE(*std::min_element(values.begin(), values.end()), lo);
                QCOMPARE(*std::max_element(values.begin(), values.end()), hi);
            }
        }
        // The coarsest level is a handful of points.
        QVERIFY(p.levels.back().rows.size() <= 8);
    }

    void tooFewRowsOrNoStepGiveNoLevels() {
        const Channel c = channel(7);
        QVERIFY(lpBuildPyramid(c.times, c.values.data(), 1, kStep).levels.empty());
        const Channel d = channel(100);
        QVERIFY(lpBuildPyramid(d.times, d.values.data(), 1, 0).levels.empty());
        // Every value no number: levels without points.
        const std::vector<double> none(d.times.size(), NAN);
        for (const LpPyramidLevel& l : lpBuildPyramid(d.times, none.data(), 1, kStep).levels)
            QVERIFY(l.rows.empty());
        QVERIFY(lpPyramidSlice(lpBuildPyramid(d.times, none.data(), 1, kStep), d.times, none.data(),
                               1, 0, double(d.times.back()), 10)
                    .isEmpty());
    }

    void sliceCoversWhatEveryRowCovers_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("gapAt");
        QTest::addColumn<int>("gapLength");
        QTest::addColumn<double>("fromShare"); // of the file's span
        QTest::addColumn<double>("toShare");
        QTest::addColumn<int>("columns");
        QTest::newRow("whole file, 1280 columns") << 65535 << 0 << 0 << 0.0 << 1.0 << 1280;
        QTest::newRow("whole file, 300 columns") << 65535 << 0 << 0 << 0.0 << 1.0 << 300;
        QTest::newRow("whole file and beyond") << 65535 << 0 << 0 << -0.1 << 1.1 << 1000;
        QTest::newRow("a tenth in the middle") << 65535 << 0 << 0 << 0.45 << 0.55 << 1217;
        QTest::newRow("a hundredth") << 65535 << 0 << 0 << 0.301 << 0.311 << 1280;
        QTest::newRow("fewer rows than columns") << 65535 << 0 << 0 << 0.5 << 0.505 << 1280;
        QTest::newRow("half a million, whole") << 500000 << 0 << 0 << 0.0 << 1.0 << 1280;
        QTest::newRow("gap in view") << 65535 << 20000 << 8000 << 0.0 << 1.0 << 1280;
        QTest::newRow("gap, zoomed to its edges") << 65535 << 20000 << 8000 << 0.25 << 0.48 << 997;
    }
    // The points from the level that fits: at most two a pixel column (the
    // end columns three), one
    // beyond each end, in time order; every row's value lies within the
    // points' values of its column or a neighbour, so the line covers the
    // pixels all rows would; and no point falls into a gap, whose edges stay
    // within a column of the rows either side.
    void sliceCoversWhatEveryRowCovers() {
        QFETCH(int, n);
        QFETCH(int, gapAt);
        QFETCH(int, gapLength);
        QFETCH(double, fromShare);
        QFETCH(double, toShare);
        QFETCH(int, columns);
        const Channel c = channel(n, gapAt, gapLength);
        const LpPyramid p = lpBuildPyramid(c.times, c.values.data(), 1, kStep);
        const double span = double(c.times.back() - c.times.front());
        const double from = span * fromShare, to = span * toShare, width = (to - from) / columns;
        const QList<QPointF> points =
            lpPyramidSlice(p, c.times, c.values.data(), 1, from, to, columns, 5000);
        QVERIFY(!points.isEmpty());
        QVERIFY(std::is_sorted(points.begin(), points.end(),
                               [](QPointF a, QPointF b) { return a.x() < b.x(); }));

        // The level: buckets of a quarter to a half column, or the rows.
        const LpPyramidLevel* level = lpPyramidLevelFor(p, to - from, columns);
        if (level) {
            QVERIFY(double(level->bucketSecs) * 2 <= width);
            if (level != &p.levels.back()) QVERIFY(double(level->bucketSecs) * 4 > width);
        } else {
            QVERIFY(double(p.levels.front().bucketSecs) * 2 > width);
        }

        const auto column = [&](double secs) { return int(std::floor((secs - from) / width)); };
        const auto secsOf = [](QPointF q) { return (q.x() - 5000) / 1000; };
        std::map<int, std::pair<double, double>> drawn;
        std::map<int, int> perColumn;
        for (QPointF q : points) {
            const int col = std::clamp(column(secsOf(q)), -1, columns);
            ++perColumn[col];
            auto [it, fresh] = drawn.try_emplace(col, q.y(), q.y());
            it->second.first = std::min(it->second.first, q.y());
            it->second.second = std::max(it->second.second, q.y());
        }
        // The first and the last column may add the file's end row, so that
        // the line runs to it.
        for (const auto& [col, count] : perColumn)
            QVERIFY2(count <= (col == 0 || col == columns - 1 ? 3 : 2),
                     qPrintable(QStringLiteral("column %1: %2").arg(col).arg(count)));
        // One point beyond each end when there are rows beyond it.
        if (from > double(c.times.front())) QVERIFY(secsOf(points.front()) < from);
        if (to < double(c.times.back())) QVERIFY(secsOf(points.back()) > to);

        for (std::size_t r = 0; r < c.times.size(); ++r) {
            const double t = double(c.times[r]);
            if (t < from || t > to) continue;
            const int col = std::min(column(t), columns - 1);
            double lo = INFINITY, hi = -INFINITY;
            for (int k = col - 1; k <= col + 1; ++k)
                if (drawn.count(k)) {
                    lo = std::min(lo, drawn[k].first);
                    hi = std::max(hi, drawn[k].second);
                }
            QVERIFY2(lo <= c.values[r] && c.values[r] <= hi,
                     qPrintable(QStringLiteral("row %1 (%2) not within %3..%4")
                                    .arg(r)
                                    .arg(c.values[r])
                                    .arg(lo)
                                    .arg(hi)));
        }

        if (gapLength > 0) {
            const double gapFrom = double(kStep) * (gapAt - 1),
                         gapTo = double(kStep) * (gapAt + gapLength);
            double before = -INFINITY, after = INFINITY;
            for (QPointF q : points) {
                const double t = secsOf(q);
                QVERIFY2(t <= gapFrom || t >= gapTo, qPrintable(QString::number(t)));
                if (t <= gapFrom) before = std::max(before, t);
                if (t >= gapTo) after = std::min(after, t);
            }
            if (gapFrom > from) QVERIFY(gapFrom - before <= width);
            if (gapTo < to) QVERIFY(after - gapTo <= width);
        }
    }

    // Zoomed in past the levels: the rows themselves, as without the levels.
    void closeZoomGivesTheRows() {
        const Channel c = channel(20000);
        const LpPyramid p = lpBuildPyramid(c.times, c.values.data(), 1, kStep);
        const double from = 3000.5 * kStep, to = from + 24 * kStep;
        QCOMPARE(lpPyramidSlice(p, c.times, c.values.data(), 1, from, to, 800),
                 lpDecimate(c.times, c.values.data(), 1, from, to, 800));
        QCOMPARE(lpPyramidSlice(p, c.times, c.values.data(), 1, from, to, 800).size(), 24 + 2);
    }
};

QTEST_GUILESS_MAIN(TestLpPyramid)
#include "tst_lp_pyramid.moc"

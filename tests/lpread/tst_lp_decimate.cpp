#include "lpread/lp_decimate.h"

#include <QTest>
#include <algorithm>
#include <cmath>

using namespace kv;

class TestLpDecimate : public QObject {
    Q_OBJECT
  private slots:
    // Few points: every one inside the range, plus one neighbour each side.
    void smallRangeKeepsEveryPointAndTheNeighbours() {
        const std::vector<std::int64_t> times{0, 10, 20, 30, 40, 50};
        const std::vector<double> values{0, 1, NAN, 3, 4, 5, 6, 7, 8, 9, 10, 11}; // 2 channels
        const QList<QPointF> p = lpDecimate(times, values.data() + 1, 2, 15, 35, 100, 5);
        QCOMPARE(p, (QList<QPointF>{{10005, 3}, {20005, 5}, {30005, 7}, {40005, 9}}));
        // A NaN value is left out.
        const QList<QPointF> q = lpDecimate(times, values.data(), 2, 0, 50, 100);
        QCOMPARE(q, (QList<QPointF>{{0, 0}, {20000, 4}, {30000, 6}, {40000, 8}, {50000, 10}}));
    }

    // Many points: per pixel column at most four, the extremes kept, in order.
    void manyPointsKeepTheExtremesOfEachColumn() {
        const int n = 65535, buckets = 500;
        std::vector<std::int64_t> times(n);
        std::vector<double> values(n);
        for (int i = 0; i < n; ++i) {
            times[std::size_t(i)] = 900LL * i;
            values[std::size_t(i)] =
                std::sin(i * 0.01) * 100 + (i == 40000 ? 1000 : 0) - (i == 123 ? 500 : 0);
        }
        const QList<QPointF> p =
            lpDecimate(times, values.data(), 1, 0, double(times.back()), buckets);
        QVERIFY(p.size() <= 4 * buckets + 8);
        QVERIFY(p.size() >= buckets);
        QVERIFY(
            std::is_sorted(p.begin(), p.end(), [](QPointF a, QPointF b) { return a.x() < b.x(); }));
        const auto has = [&](int i) {
            return std::any_of(p.begin(), p.end(), [&](QPointF q) {
                return q.x() == double(times[std::size_t(i)]) * 1000 &&
                       q.y() == values[std::size_t(i)];
            });
        };
        QVERIFY(has(40000));
        QVERIFY(has(123));
        QVERIFY(has(0));
        QVERIFY(has(n - 1));
        // Each column's largest and smallest value is among the points.
        const double span = double(times.back());
        for (int b = 0; b < buckets; b += 37) {
            double lo = INFINITY, hi = -INFINITY;
            for (int i = 0; i < n; ++i) {
                const int col = std::min(
                    buckets, int(std::floor(double(times[std::size_t(i)]) / span * buckets)));
                if (col != b) continue;
                lo = std::min(lo, values[std::size_t(i)]);
                hi = std::max(hi, values[std::size_t(i)]);
            }
            QVERIFY(std::any_of(p.begin(), p.end(), [&](QPointF q) { return q.y() == lo; }));
            QVERIFY(std::any_of(p.begin(), p.end(), [&](QPointF q) { return q.y() == hi; }));
        }
    }

    // Up to two rows a pixel column on the whole, every row is drawn, also
    // where they bunch in one column; one column fewer and the bunch keeps
    // its first row and its extremes only.
    void everyRowUpToTwoAColumn() {
        const std::vector<std::int64_t> times{0, 1, 2, 3, 4, 100};
        const std::vector<double> values{5, 1, 9, 3, 7, 2};
        QCOMPARE(lpDecimate(times, values.data(), 1, 0, 100, 3),
                 (QList<QPointF>{{0, 5}, {1000, 1}, {2000, 9}, {3000, 3}, {4000, 7}, {100000, 2}}));
        QCOMPARE(lpDecimate(times, values.data(), 1, 0, 100, 2),
                 (QList<QPointF>{{0, 5}, {1000, 1}, {2000, 9}, {100000, 2}}));
    }

    void emptyOrBackwardsRangeGivesNothing() {
        const std::vector<std::int64_t> times{0, 1};
        const std::vector<double> values{1, 2};
        QVERIFY(lpDecimate({}, values.data(), 1, 0, 1, 10).isEmpty());
        QVERIFY(lpDecimate(times, values.data(), 1, 1, 0, 10).isEmpty());
        QVERIFY(lpDecimate(times, values.data(), 1, 0, 1, 0).isEmpty());
    }

    // Marks thinned to one per pixel column that holds any: x from 0 to 10
    // on 10 pixels starting at 100.
    void markColumns_data() {
        QTest::addColumn<std::vector<double>>("xs");
        QTest::addColumn<std::vector<double>>("columns");
        QTest::newRow("one each") << std::vector<double>{0.5, 3.5, 9.5}
                                  << std::vector<double>{100.5, 103.5, 109.5};
        QTest::newRow("many in one column")
            << std::vector<double>{2.0, 2.1, 2.2, 2.3, 2.9, 2.99} << std::vector<double>{102.5};
        QTest::newRow("repeats of the same time")
            << std::vector<double>(1000, 4.0) << std::vector<double>{104.5};
        QTest::newRow("outside the range left out")
            << std::vector<double>{-5, -0.1, 5, 10.1, 50} << std::vector<double>{105.5};
        QTest::newRow("the right edge stays on the plot")
            << std::vector<double>{10.0} << std::vector<double>{109.5};
        QTest::newRow("none") << std::vector<double>{} << std::vector<double>{};
    }
    void markColumns() {
        QFETCH(std::vector<double>, xs);
        QFETCH(std::vector<double>, columns);
        QCOMPARE(kv::lpMarkColumns(xs, 0, 10, 100, 10), columns);
    }

    // A million marks in one range give at most one per pixel.
    void aMillionMarksGiveThePlotsWidth() {
        std::vector<double> xs(1000000);
        for (std::size_t i = 0; i < xs.size(); ++i)
            xs[i] = double(i);
        const std::vector<double> columns = kv::lpMarkColumns(xs, 0, 999999, 0, 800);
        QCOMPARE(columns.size(), 800u);
        QCOMPARE(columns.front(), 0.5);
        QCOMPARE(columns.back(), 799.5);
    }
};

QTEST_GUILESS_MAIN(TestLpDecimate)
#include "tst_lp_decimate.moc"

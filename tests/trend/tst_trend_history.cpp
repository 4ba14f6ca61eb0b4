#include "trend/trend_history.h"

#include "meter/meter_values.h"
#include "trend/trend_session.h"
#include "trend_passes.h"

#include <QTest>
#include <cmath>

namespace {

kv::TrendSample sampleOf(float v) {
    kv::TrendSample s;
    s.fill(v);
    return s;
}

// `n` samples 600 ms apart from t = 0, channel 0 holding the sample's number.
kv::TrendHistory filled(std::size_t capacity, int n) {
    kv::TrendHistory h(capacity);
    for (int i = 0; i < n; ++i)
        h.append(600 * qint64(i), sampleOf(float(i)));
    return h;
}

} // namespace

class TestTrendHistory : public QObject {
    Q_OBJECT
  private slots:
    // Every channel lands on the value the pass carried for it, the phase
    // energies in phase order, and values a pass did not bring are NaN.
    void channelsTakeTheirValues() {
        const auto v = kv::decodeMeterValues(kvtest::trendPass(100));
        QVERIFY(v);
        const kv::TrendSample s = kv::trendSample(*v);
        for (std::size_t c = 0; c < kv::kTrendChannelCount; ++c)
            QVERIFY2(s[c] == kvtest::trendPassValue(100, c), qPrintable(kv::trendChannel(c).key));
        QCOMPARE(kv::trendChannelLabel(0), QStringLiteral("Voltage-N A (V)"));
        QCOMPARE(kv::trendChannelLabel(34), QStringLiteral("Frequency (Hz)"));
        QCOMPARE(kv::trendChannelLabel(4), QStringLiteral("Voltage-B AB (V)"));
        QCOMPARE(kv::trendChannelLabel(24), QStringLiteral("PF A"));
        QCOMPARE(kv::trendChannelLabel(44), QStringLiteral("kVAh Phase A (kVAh)"));
        QCOMPARE(kv::trendChannelLabel(45), QStringLiteral("kWh-Deliver Phase B (kWh)"));

        kv::PassReadings early = kvtest::trendPass(100);
        early.frequency.clear();
        early.phaseEnergy.clear();
        const kv::TrendSample e = kv::trendSample(*kv::decodeMeterValues(early));
        QVERIFY(std::isnan(e[34]));
        for (std::size_t c = 40; c < kv::kTrendChannelCount; ++c)
            QVERIFY(std::isnan(e[c]));
        QCOMPARE(e[39], kvtest::trendPassValue(100, 39));
    }

    // A day of passes keeps the newest `capacity` in order, in the memory
    // taken at the start.
    void historyKeepsTheNewestWithinItsBound() {
        const std::size_t capacity = 7200;
        kv::TrendHistory h(capacity);
        const int day = 24 * 3600 * 10 / 6; // 144,000 passes of 600 ms
        for (int i = 0; i < day; ++i) {
            h.append(600 * qint64(i), sampleOf(float(i)));
            if (i == 99) {
                QCOMPARE(h.size(), std::size_t(100));
                QCOMPARE(h.value(0, 0), 0.0f);
            }
        }
        QCOMPARE(h.size(), capacity);
        QCOMPARE(h.capacity(), capacity);
        QCOMPARE(h.time(0), 600 * qint64(day - int(capacity)));
        for (std::size_t i = 0; i < capacity; ++i)
            QCOMPARE(h.value(i, 54), float(day - int(capacity) + int(i)));
        QCOMPARE(h.time(capacity - 1), 600 * qint64(day - 1));
        h.clear();
        QCOMPARE(h.size(), std::size_t(0));
        QCOMPARE(h.firstAtOrAfter(0), std::size_t(0));
    }

    // The PC's clock set back does not break the order the windows rely on.
    void timesNeverGoBack() {
        kv::TrendHistory h(8);
        h.append(10'000, sampleOf(1));
        h.append(4'000, sampleOf(2));
        h.append(10'600, sampleOf(3));
        QCOMPARE(h.time(1), qint64(10'000));
        QCOMPARE(h.firstAtOrAfter(10'000), std::size_t(0));
        QCOMPARE(h.firstAtOrAfter(10'001), std::size_t(2));
    }

    void windowSelection_data() {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("samples");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<int>("firstNumber"); // -1: none
        QTest::addColumn<int>("count");
        // 200 samples 600 ms apart end at 119,400 ms.
        QTest::newRow("1 minute") << 400 << 200 << qint64(119'400 - 60'000) << 99 << 101;
        QTest::newRow("between samples") << 400 << 200 << qint64(59'500) << 100 << 100;
        QTest::newRow("longer than kept") << 400 << 200 << qint64(-300'000) << 0 << 200;
        QTest::newRow("after the newest") << 400 << 200 << qint64(119'401) << -1 << 0;
        QTest::newRow("wrapped ring") << 150 << 200 << qint64(60'000) << 100 << 100;
        QTest::newRow("wrapped, all") << 150 << 200 << qint64(0) << 50 << 150;
        QTest::newRow("empty") << 10 << 0 << qint64(0) << -1 << 0;
    }
    void windowSelection() {
        QFETCH(int, capacity);
        QFETCH(int, samples);
        QFETCH(qint64, from);
        QFETCH(int, firstNumber);
        QFETCH(int, count);
        const kv::TrendHistory h = filled(std::size_t(capacity), samples);
        const QList<QPointF> points = kv::trendSeries(h, 0, from, 1000);
        QCOMPARE(points.size(), count);
        for (int i = 0; i < points.size(); ++i) {
            QCOMPARE(points[i].y(), double(firstNumber + i));
            QCOMPARE(points[i].x(), 600.0 * (firstNumber + i));
        }
    }

    // Past the point budget each run gives its lowest and highest value, in
    // time order: a one-sample spike survives, the budget holds.
    void longWindowKeepsPeaks() {
        kv::TrendHistory h(6000);
        for (int i = 0; i < 6000; ++i) {
            float v = 230.0f + float(i % 7) * 0.1f;
            if (i == 4321) v = 260.0f; // a swell
            if (i == 17) v = 200.0f;   // a dip
            h.append(600 * qint64(i), sampleOf(v));
        }
        const QList<QPointF> points = kv::trendSeries(h, 3, 0, 400);
        QVERIFY(points.size() <= 400);
        QVERIFY(points.size() >= 300);
        double lo = 1e9, hi = -1e9;
        for (int i = 0; i < points.size(); ++i) {
            if (i > 0) QVERIFY(points[i].x() > points[i - 1].x());
            lo = std::min(lo, points[i].y());
            hi = std::max(hi, points[i].y());
        }
        QCOMPARE(lo, 200.0);
        QCOMPARE(hi, 260.0);
        QVERIFY(points.contains(QPointF(600.0 * 4321, 260.0)));
        QVERIFY(points.contains(QPointF(600.0 * 17, 200.0)));
    }

    // Up to the budget every sample is drawn, flat ones too; past it a run
    // whose lowest or highest value stands twice gives its first.
    void flatRunsAtTheBudget() {
        kv::TrendHistory h(8);
        for (int i = 0; i < 8; ++i)
            h.append(600 * i, sampleOf(QList<float>{5, 5, 5, 5, 1, 2, 2, 1}[i]));
        QList<QPointF> all;
        for (int i = 0; i < 8; ++i)
            all << QPointF(600 * i, QList<double>{5, 5, 5, 5, 1, 2, 2, 1}[i]);
        QCOMPARE(kv::trendSeries(h, 3, 0, 8), all);
        QCOMPARE(kv::trendSeries(h, 3, 0, 4), (QList<QPointF>{{0, 5}, {2400, 1}, {3000, 2}}));
    }

    // A channel a pass did not bring leaves a hole, not a zero.
    void missingValuesAreLeftOut() {
        kv::TrendHistory h(10);
        h.append(0, sampleOf(1));
        h.append(600, sampleOf(NAN));
        h.append(1200, sampleOf(3));
        const QList<QPointF> points = kv::trendSeries(h, 34, 0, 100);
        QCOMPARE(points, (QList<QPointF>{{0, 1}, {1200, 3}}));
    }

    // Time without samples (off line, passes without values) as spans
    // between the samples either side.
    void gaps_data() {
        QTest::addColumn<QList<qint64>>("times");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<QList<qint64>>("spans"); // pairs
        QTest::newRow("steady passes")
            << QList<qint64>{0, 600, 1200, 1800} << qint64(0) << QList<qint64>{};
        QTest::newRow("5 s is no gap")
            << QList<qint64>{0, 5000, 5600} << qint64(0) << QList<qint64>{};
        QTest::newRow("off line for 12 s")
            << QList<qint64>{0, 600, 12600, 13200} << qint64(0) << QList<qint64>{600, 12600};
        QTest::newRow("two gaps") << QList<qint64>{0, 10000, 10600, 30000} << qint64(0)
                                  << QList<qint64>{0, 10000, 10600, 30000};
        QTest::newRow("gap begun before the window")
            << QList<qint64>{0, 20000, 20600} << qint64(15000) << QList<qint64>{0, 20000};
        QTest::newRow("gap wholly before the window")
            << QList<qint64>{0, 20000, 20600, 21200} << qint64(20500) << QList<qint64>{};
    }
    void gaps() {
        QFETCH(QList<qint64>, times);
        QFETCH(qint64, from);
        QFETCH(QList<qint64>, spans);
        kv::TrendHistory h(10);
        for (qint64 t : times)
            h.append(t, sampleOf(1));
        QList<qint64> got;
        for (const auto& [a, b] : kv::trendGaps(h, from))
            got << a << b;
        QCOMPARE(got, spans);
    }

    // A pass that did not bring its poll block adds nothing anywhere.
    void passWithoutItsBlockAddsNothing() {
        kv::TrendSession session;
        kv::PassReadings broken = kvtest::trendPass(1);
        broken.pollBlock.chop(1);
        QVERIFY(!session.addPass(QDateTime::currentDateTime(), kv::decodeReadings(broken)).values);
        QCOMPARE(session.history.size(), std::size_t(0));
        QVERIFY(!session.latest);
        QVERIFY(
            session.addPass(QDateTime::currentDateTime(), kv::decodeReadings(kvtest::trendPass(1)))
                .values);
        QCOMPARE(session.history.size(), std::size_t(1));
        QCOMPARE((*session.latest)[0], 1.0f);
    }
};

QTEST_GUILESS_MAIN(TestTrendHistory)
#include "tst_trend_history.moc"

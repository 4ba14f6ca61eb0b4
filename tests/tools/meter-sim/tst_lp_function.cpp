// The load-profile function the simulated meter records, as tests of the
// tool compute it.
#include "lp_function.h"

#include <QTest>
#include <cmath>

using namespace kv::sim;

class TestLpFunction : public QObject {
    Q_OBJECT
  private slots:
    void values_data();
    void values();
    void everyValueIsExactWithFourDecimals();
    void stamps_data();
    void stamps();
    void beginCount_data();
    void beginCount();
};

// A value is 100 × channel + 10 × group + (interval mod 160) / 16. Group 1, interval 17, channel 3
// gives 300 + 10 + 1.0625 = 311.0625. Interval 160 adds nothing, and 65535 mod 160 is 95, which
// adds 5.9375.
void TestLpFunction::values_data() {
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("text");
    QTest::newRow("g1 n17 c3") << 1 << 17 << 3 << "311.0625";
    QTest::newRow("g2 n1 c1") << 2 << 1 << 1 << "120.0625";
    QTest::newRow("wraps at 160") << 2 << 160 << 8 << "820.0000";
    QTest::newRow("last interval, last channel") << 1 << 65535 << 12 << "1215.9375";
}

void TestLpFunction::values() {
    QFETCH(int, group);
    QFETCH(int, interval);
    QFETCH(int, channel);
    QFETCH(QString, text);
    QCOMPARE(QString::number(lpValue(group, interval, channel), 'f', 4), text);
}

// Every term is a multiple of 1/16, which binary floating point holds without rounding. The 400
// intervals cross the wrap at 160 and again at 320.
void TestLpFunction::everyValueIsExactWithFourDecimals() {
    for (int g = 1; g <= 2; ++g)
        for (int c = 1; c <= 12; ++c)
            for (int n = 1; n <= 400; ++n) {
                const double v = lpValue(g, n, c);
                const double exact = 100.0 * c + 10.0 * g + (n % 160) / 16.0;
                QCOMPARE(v, exact);
                // Four decimals hold a sixteenth exactly: 0.0625 steps.
                QCOMPARE(std::fmod(v * 10000.0, 625.0), 0.0);
            }
}

// Intervals count from 1, so interval n is stamped (n - 1) × length after the base: the 34th of 15
// minutes is 33 × 15 = 495 minutes, or 8:15.
void TestLpFunction::stamps_data() {
    QTest::addColumn<int>("intervalMinutes");
    QTest::addColumn<int>("interval");
    QTest::addColumn<QString>("stamp");
    QTest::newRow("first is the base") << 15 << 1 << "2011/1/27 0:0:0";
    QTest::newRow("34th of 15 min") << 15 << 34 << "2011/1/27 8:15:0";
    QTest::newRow("into February") << 60 << 24 * 5 + 1 << "2011/2/1 0:0:0";
    QTest::newRow("into the next year") << 60 << 24 * 339 + 1 << "2012/1/1 0:0:0";
}

void TestLpFunction::stamps() {
    QFETCH(int, intervalMinutes);
    QFETCH(int, interval);
    QFETCH(QString, stamp);
    const auto base = parseCivil("2011-01-27 00:00:00");
    // The QVERIFY leaves the test if the text does not parse, so the base is dereferenced only
    // when it holds a value.
    QVERIFY(base);
    const CivilTime t = lpStamp(*base, intervalMinutes, interval);
    QCOMPARE(QStringLiteral("%1/%2/%3 %4:%5:%6")
                 .arg(t.year)
                 .arg(t.month)
                 .arg(t.day)
                 .arg(t.hour)
                 .arg(t.minute)
                 .arg(t.second),
             stamp);
}

// The count is the number of calendar days on which a recorded interval falls, not elapsed time
// divided by 24 hours. From 23:30, three intervals fall at 23:30, 23:45 and 0:00 and so touch two
// days; 96 from midnight end at 23:45 and touch one.
void TestLpFunction::beginCount_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<int>("intervalMinutes");
    QTest::addColumn<int>("valid");
    QTest::addColumn<int>("days");
    QTest::newRow("empty") << "2011-01-27 00:00" << 15 << 0 << 0;
    QTest::newRow("one interval") << "2011-01-27 00:00" << 15 << 1 << 1;
    QTest::newRow("a full day") << "2011-01-27 00:00" << 15 << 96 << 1;
    QTest::newRow("first of the next day") << "2011-01-27 00:00" << 15 << 97 << 2;
    QTest::newRow("late base crosses midnight") << "2011-01-27 23:30" << 15 << 3 << 2;
}

void TestLpFunction::beginCount() {
    QFETCH(QString, base);
    QFETCH(int, intervalMinutes);
    QFETCH(int, valid);
    QFETCH(int, days);
    const auto t = parseCivil(base.toStdString());
    QVERIFY(t);
    QCOMPARE(lpBeginCount(*t, intervalMinutes, valid), days);
}

QTEST_APPLESS_MAIN(TestLpFunction)
#include "tst_lp_function.moc"

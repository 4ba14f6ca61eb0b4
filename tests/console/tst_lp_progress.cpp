// The download's progress line on a terminal.
#include "console/lp_progress.h"

#include <QTest>

// Calls the formatting function with fixed counts and times, so no clock or terminal takes part.
class TstLpProgress : public QObject {
    Q_OBJECT
  private slots:
    void line_data() {
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("doneNow");
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<QString>("line");
        // Nothing done and no time elapsed give no rate, so the line stops after the count.
        QTest::newRow("start") << 0 << 65535 << 0 << qint64(0) << "0/65535 intervals";
        // 400 in 16 s is 25.0/s; the remaining 65135 take 2605 s, or 0:43:25.
        QTest::newRow("first batches")
            << 400 << 65535 << 400 << qint64(16000) << "400/65535 intervals, 25.0/s, 0:43:25 left";
        // The rate is 100 / 4 s, not 1000 / 4 s; the remaining 1000 at 25.0/s take 40 s.
        QTest::newRow("resumed: the rate counts this run only")
            << 1000 << 2000 << 100 << qint64(4000) << "1000/2000 intervals, 25.0/s, 0:00:40 left";
        // 2003 is capped at the total, which also keeps the time left from going negative.
        QTest::newRow("a last batch past the end is not counted")
            << 2003 << 2000 << 2003 << qint64(80000) << "2000/2000 intervals, 25.0/s, 0:00:00 left";
        QTest::newRow("hours") << 1 << 65535 << 1 << qint64(1000)
                               << "1/65535 intervals, 1.0/s, 18:12:14 left";
    }
    void line() {
        QFETCH(int, done);
        QFETCH(int, total);
        QFETCH(int, doneNow);
        QFETCH(qint64, elapsedMs);
        QFETCH(QString, line);
        QCOMPARE(kv::console::lpProgressLine(done, total, doneNow, elapsedMs), line);
    }
};

QTEST_GUILESS_MAIN(TstLpProgress)
#include "tst_lp_progress.moc"

/*
 * Pins down how kv::formatFixed turns a double into text with a fixed number of decimals:
 * rounding, sign, separator and the absence of digit grouping. Each data row is one case, and all
 * rows run through a single comparison.
 */
#include "polling/number_format.h"

#include <QTest>
#include <cmath>

class TestNumberFormat : public QObject {
    Q_OBJECT
  private slots:
    void formatFixed_data();
    void formatFixed();
};

void TestNumberFormat::formatFixed_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("expected");
    // Qt Test checks the type of each value against its column, so the separator has to be a
    // QChar; a bare u'.' would be a char16_t.
    const QChar dot = u'.';

    QTest::newRow("carry into the whole part") << 59.996 << 2 << dot << "60.00";
    QTest::newRow("CT ratio 5") << 5.0 << 1 << dot << "5.0";
    QTest::newRow("fraction below one keeps its zero") << 0.5 << 4 << dot << "0.5000";
    QTest::newRow("negative power") << -1.5 << 7 << dot << "-1.5000000";
    // The double nearest to 2.675 lies slightly below it, so this is no tie and must not become
    // 2.68.
    QTest::newRow("binary value below the half rounds down") << 2.675 << 2 << dot << "2.67";
    QTest::newRow("exact half away from zero") << 0.125 << 2 << dot << "0.13";
    QTest::newRow("negative exact half away from zero") << -0.125 << 2 << dot << "-0.13";
    QTest::newRow("no group separators") << 1234567.25 << 2 << dot << "1234567.25";
    QTest::newRow("large value, all digits") << 1e20 << 1 << dot << "100000000000000000000.0";
    QTest::newRow("negative zero") << -0.0 << 5 << dot << "0.00000";
    // At five decimals this is a tenth of a unit and rounds to zero, which must lose its minus
    // sign. The next row is six tenths of a unit and keeps it.
    QTest::newRow("tiny negative rounds to zero") << -0.000001 << 5 << dot << "0.00000";
    QTest::newRow("tiny negative that stays") << -0.000006 << 5 << dot << "-0.00001";
    QTest::newRow("negative rounding to zero, seven places") << -4e-8 << 7 << dot << "0.0000000";
    QTest::newRow("comma separator") << 230.5 << 5 << QChar(u',') << "230,50000";
    QTest::newRow("comma separator on a negative") << -0.25 << 1 << QChar(u',') << "-0,3";
    // 2.5 is an exact tie, so rounding half to even would give 2 here.
    QTest::newRow("no decimals: no separator") << 2.5 << 0 << dot << "3";
}

void TestNumberFormat::formatFixed() {
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QChar, separator);
    QFETCH(QString, expected);
    QCOMPARE(kv::formatFixed(value, decimals, separator), expected);
}

QTEST_APPLESS_MAIN(TestNumberFormat)
#include "tst_number_format.moc"

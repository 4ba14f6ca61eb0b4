/*
 * Runs the typed-text checks for the meter address, CT ratio and PT ratio, and the two-field PT
 * ratio 2 check, against tables of inputs. Qt Test calls a test function once for each row filled
 * by the function of the same name with the _data suffix. The first three checks share one table
 * and one test body: a Box value picks the check in run and the refusal text in expectedMessage.
 * PT ratio 2 has its own table because it takes two texts and yields a double.
 */
#include "settings/input_checks.h"

#include <QtTest>

using namespace kv;

namespace {
enum class Box { Address, CtRatio, PtRatio };

// The messages spelled out here on their own, full-width "！" as U+FF01.
QString expectedMessage(Box box) {
    const QChar bang(0xFF01);
    switch (box) {
    case Box::Address:
        return QStringLiteral("Address Range : 1~250") + bang;
    case Box::CtRatio:
        return QStringLiteral("CT Ratio Range : 1~2400") + bang;
    case Box::PtRatio:
        return QStringLiteral("PT_Ratio Range : 0.1~6250") + bang;
    }
    // Reached only if box holds no named enumerator. With no default label, the compiler can warn
    // when a new Box is left out of the switch.
    return {};
}

// The three checks return the same result type, which is what lets one test body serve them. The
// value is the register content, so a PT ratio comes back in tenths: "2.5" gives 25.
CheckResult<std::uint16_t> run(Box box, const QString& text) {
    switch (box) {
    case Box::Address:
        return checkModbusAddress(text);
    case Box::CtRatio:
        return checkCtRatio(text);
    case Box::PtRatio:
        return checkPtRatio(text);
    }
    return {};
}
} // namespace

// Lets a Box be stored in a test table column. The macro has to stand at global scope and before
// the first addColumn<Box> or QFETCH of a Box.
Q_DECLARE_METATYPE(Box)

class TestInputChecks : public QObject {
    Q_OBJECT
  private slots:
    void entryChecks_data();
    void entryChecks();
    void ptRatio2_data();
    void ptRatio2();
};

void TestInputChecks::entryChecks_data() {
    QTest::addColumn<Box>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("value"); // the register value when accepted

    // Values are streamed in the order the columns were added: box, text, accepted, value. A
    // change of columns must be repeated in both lambdas and in the loop over the hostile texts.
    const auto ok = [](const char* name, Box b, const QString& t, int v) {
        QTest::newRow(name) << b << t << true << v;
    };
    const auto no = [](const char* name, Box b, const QString& t) {
        QTest::newRow(name) << b << t << false << 0;
    };

    ok("address 1", Box::Address, "1", 1);
    ok("address 250", Box::Address, "250", 250);
    ok("address 15.0 is whole", Box::Address, "15.0", 15);
    ok("address spaces, sign, zeros", Box::Address, " +015 ", 15);
    no("address 0", Box::Address, "0");
    no("address 251", Box::Address, "251");
    no("address 12.5", Box::Address, "12.5");
    // A hair above the limit must be refused, so the text may not be rounded before its range and
    // wholeness are judged.
    no("address 250.000001", Box::Address, "250.000001");
    no("address abc", Box::Address, "abc");
    no("address empty", Box::Address, "");

    ok("CT 1", Box::CtRatio, "1", 1);
    ok("CT 2400", Box::CtRatio, "2400", 2400);
    ok("CT 100", Box::CtRatio, "100", 100);
    no("CT 0", Box::CtRatio, "0");
    no("CT -0", Box::CtRatio, "-0");
    no("CT 2401", Box::CtRatio, "2401");
    no("CT 12.5", Box::CtRatio, "12.5");
    no("CT abc", Box::CtRatio, "abc");

    ok("PT 0.1", Box::PtRatio, "0.1", 1);
    ok("PT 2.5", Box::PtRatio, "2.5", 25);
    // The top of the range is 62500 tenths, which fits an unsigned 16-bit register (65535) but not
    // a signed one.
    ok("PT 6250", Box::PtRatio, "6250", 62500);
    ok("PT 6250.000", Box::PtRatio, "6250.000", 62500);
    ok("PT .5", Box::PtRatio, ".5", 5);
    ok("PT 7.", Box::PtRatio, "7.", 70);
    // Rounding acts on the typed decimal: exact halves go to the even tenth,
    // which binary doubles would get wrong for 0.15 (0.1499...) and 0.35.
    ok("PT 0.25 half to even", Box::PtRatio, "0.25", 2);
    ok("PT 0.15 half to even", Box::PtRatio, "0.15", 2);
    ok("PT 0.35 half to even", Box::PtRatio, "0.35", 4);
    ok("PT 0.2500001 above half", Box::PtRatio, "0.2500001", 3);
    ok("PT 0.1000000000000000000001", Box::PtRatio, "0.1000000000000000000001", 1);
    // 6249.96 is 62499.6 tenths, which rounds up to the limit itself and is still accepted.
    ok("PT 6249.96 rounds to 62500", Box::PtRatio, "6249.96", 62500);
    // The range applies to the typed number, not the rounded one: 0.09 is 0.9 tenths and would
    // round to an acceptable 1, just as 6250.0000001 would round down to 62500.
    no("PT 0.09", Box::PtRatio, "0.09");
    no("PT 0.0999999999999999999999", Box::PtRatio, "0.0999999999999999999999");
    no("PT 6250.5", Box::PtRatio, "6250.5");
    no("PT 6250.0000001", Box::PtRatio, "6250.0000001");
    no("PT 0", Box::PtRatio, "0");
    no("PT x", Box::PtRatio, "x");

    // 400 nines exceed the largest double (about 1.8e308), and the tiny number, 1e-401, lies below
    // the smallest one and would collapse to 0.
    const QString bigNumber = QString(400, QLatin1Char('9'));
    const QString tinyNumber = QStringLiteral("0.") + QString(400, QLatin1Char('0')) + "1";
    // The two non-ASCII entries are decimal digits to Unicode, so a check built on QChar::isDigit
    // would let them through.
    const QList<std::pair<const char*, QString>> hostile = {
        {"blank", "  "},
        {"negative", "-5"},
        {"negative fraction", "-0.5"},
        {"exponent", "1e400"},
        {"small exponent", "1e2"},
        {"hex", "0x10"},
        {"arabic-indic three", QString(QChar(0x0663))},
        {"fullwidth one", QString(QChar(0xFF11))},
        {"comma", "12,5"},
        {"inner space", "1 5"},
        {"two points", "1.2.3"},
        {"lone point", "."},
        {"lone sign", "+"},
        {"two signs", "--5"},
        {"400 digits", bigNumber},
        {"400 digits as fraction", "1." + bigNumber},
        {"tiny", tinyNumber},
        {"inf", "inf"},
        {"nan", "nan"},
    };
    // The box number goes into the row name because the same texts are used again for the other
    // boxes.
    for (Box b : {Box::Address, Box::CtRatio, Box::PtRatio})
        for (const auto& [name, text] : hostile)
            // "1.999..." is a fraction for every box but a valid PT ratio.
            if (!(b == Box::PtRatio && text.startsWith("1.")))
                QTest::addRow("hostile %d %s", int(b), name) << b << text << false << 0;
    // Just under 20 tenths, so it rounds up to 20 although the text has 400 decimals.
    ok("PT 1.999...9 rounds to 20", Box::PtRatio, "1." + bigNumber, 20);
}

void TestInputChecks::entryChecks() {
    QFETCH(Box, box);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(int, value);

    const CheckResult<std::uint16_t> r = run(box, text);
    QCOMPARE(r.accepted, accepted);
    // A failed QCOMPARE leaves the function, so this branch runs only when the verdict was right.
    // The value of a refused entry is not compared; its row holds 0 as filler.
    if (accepted) {
        QCOMPARE(int(r.value), value);
        QVERIFY(r.message.isEmpty());
    } else {
        QCOMPARE(r.message, expectedMessage(box));
    }
}

void TestInputChecks::ptRatio2_data() {
    QTest::addColumn<QString>("primary");
    QTest::addColumn<QString>("secondary");
    QTest::addColumn<QString>("message"); // empty: accepted
    QTest::addColumn<double>("ratio");

    const QString notNumbers = "PT Ratio 2 : primary and secondary must be numbers";
    const QString zero = "PT Ratio 2 : secondary must not be 0";
    const QString range = "PT Ratio 2 : primary / secondary is out of range";
    const QString positive = "PT Ratio 2 : primary and secondary must be above 0";
    const QString big = QString(400, QLatin1Char('9'));

    // The expected ratio is computed with the same double division, and QCOMPARE compares doubles
    // with a small relative tolerance.
    QTest::newRow("defaults") << "380"
                              << "110" << QString() << 380.0 / 110.0;
    QTest::newRow("fractions") << " 6.6 "
                               << "0.11" << QString() << 6.6 / 0.11;
    QTest::newRow("primary letters") << "38O"
                                     << "110" << notNumbers << 0.0;
    QTest::newRow("secondary letters") << "380"
                                       << "x" << notNumbers << 0.0;
    QTest::newRow("secondary blank") << "380"
                                     << " " << notNumbers << 0.0;
    QTest::newRow("secondary 0") << "380"
                                 << "0" << zero << 0.0;
    // Negative zero counts as zero: the zero message wins over the one for values not above 0.
    QTest::newRow("secondary 0.000") << "380"
                                     << "-0.000" << zero << 0.0;
    QTest::newRow("huge primary") << big << "110" << range << 0.0;
    // The true quotient is 1, yet the pair is refused because neither text fits a double.
    QTest::newRow("huge both") << big << big << range << 0.0;
    // 1e39 fits a double but not a single, whose largest value is about 3.4e38.
    QTest::newRow("beyond single") << "1" + QString(39, QLatin1Char('0')) << "1" << range << 0.0;
    // This secondary is not zero as typed, so the range message is expected and not the zero one.
    QTest::newRow("tiny secondary") << "380"
                                    << "0." + QString(400, QLatin1Char('0')) + "1" << range << 0.0;
    QTest::newRow("huge secondary would give 0") << "380" << big << range << 0.0;
    QTest::newRow("negative primary") << "-380"
                                      << "110" << positive << 0.0;
    QTest::newRow("negative secondary") << "380"
                                        << "-110" << positive << 0.0;
    QTest::newRow("primary 0") << "0"
                               << "110" << positive << 0.0;
}

void TestInputChecks::ptRatio2() {
    QFETCH(QString, primary);
    QFETCH(QString, secondary);
    QFETCH(QString, message);
    QFETCH(double, ratio);

    // The message column doubles as the verdict: an empty one means accepted, so both fields of
    // the result are checked against it.
    const CheckResult<double> r = checkPtRatio2(primary, secondary);
    QCOMPARE(r.message, message);
    QCOMPARE(r.accepted, message.isEmpty());
    if (r.accepted) QCOMPARE(r.value, ratio);
}

QTEST_GUILESS_MAIN(TestInputChecks)
#include "tst_input_checks.moc"

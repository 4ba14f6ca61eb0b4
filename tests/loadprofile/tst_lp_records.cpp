/*
 * Pins down load-profile record handling at its edges: where a request starts and how many
 * registers it covers, the two bytes of an interval pointer, the decoding of records from a batch
 * buffer, and the text of a value. Table slots ending in _data feed the slot of the same name,
 * which runs once per row. recordBytes builds the meter's bytes from plain numbers, and
 * decodeRecord has to turn them back into date, time and value texts.
 */
#include "loadprofile/lp_records.h"
#include "lp_meter_bytes.h"

#include <QLocale>
#include <QTest>
#include <climits>

using namespace kv;

using kvtest::recordBytes;

class TestLpRecords : public QObject {
    Q_OBJECT
  private slots:
    // A record takes 3 registers for its time stamp plus 2 per channel, so 4 records with dc 8
    // need 4 * (3 + 16) = 76. The group argument counts from 0 although the row names count from
    // 1.
    void requests_data() {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("dc");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("quantity");
        QTest::newRow("group 1, 2 records, DC 3") << 0 << 2 << 3 << 8192 << 18;
        QTest::newRow("group 2, 4 records, DC 8") << 1 << 4 << 8 << 8448 << 76;
        QTest::newRow("group 1, 4 records, DC 12 (largest)") << 0 << 4 << 12 << 8192 << 108;
        QTest::newRow("group 2, 1 record, DC 0") << 1 << 1 << 0 << 8448 << 3;
    }
    void requests() {
        QFETCH(int, group);
        QFETCH(int, count);
        QFETCH(int, dc);
        QFETCH(int, start);
        QFETCH(int, quantity);
        QCOMPARE(int(lpRecordWindowStart(group)), start);
        QCOMPARE(lpRecordQuantity(count, dc), quantity);
    }

    // The high byte comes first: 300 = 1 * 256 + 44 gives 01 2C. The rows 255 and 256 sit on
    // either side of the carry into the high byte.
    void pointerBytes_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("high");
        QTest::addColumn<int>("low");
        QTest::newRow("1") << 1 << 0x00 << 0x01;
        QTest::newRow("255") << 255 << 0x00 << 0xFF;
        QTest::newRow("256") << 256 << 0x01 << 0x00;
        QTest::newRow("300") << 300 << 0x01 << 0x2C;
        QTest::newRow("65535") << 65535 << 0xFF << 0xFF;
    }
    void pointerBytes() {
        QFETCH(int, n);
        QFETCH(int, high);
        QFETCH(int, low);
        const auto b = lpIntervalPointerBytes(n);
        QCOMPARE(int(b[0]), high);
        QCOMPARE(int(b[1]), low);
    }

    void decodesBatch() {
        const QByteArray batch = recordBytes(11, 1, 27, 8, 5, 0, {230.5, 1.25, 0.5}) +
                                 recordBytes(11, 1, 27, 8, 20, 0, {231, 1.5, 0.75});
        // Three channels make 6 + 3 * 4 = 18 bytes a record, so record 1 starts at byte 18. The
        // two stamps and value sets differ, so returning record 0 twice would fail below.
        QCOMPARE(batch.size(), 2 * lpRecordBytes(3));
        const auto r0 = decodeRecord(batch, 0, 3);
        const auto r1 = decodeRecord(batch, 1, 3);
        QVERIFY(r0 && r1);
        // The year byte counts from 2000, and neither date nor time parts are padded with zeros.
        QCOMPARE(r0->date, QStringLiteral("2011/1/27"));
        QCOMPARE(r0->time, QStringLiteral("8:5:0"));
        QCOMPARE(r0->values, (QStringList{"230.5000", "1.2500", "0.5000"}));
        QCOMPARE(r1->date, QStringLiteral("2011/1/27"));
        QCOMPARE(r1->time, QStringLiteral("8:20:0"));
        QCOMPARE(r1->values, (QStringList{"231.0000", "1.5000", "0.7500"}));
    }

    void decodesRawFields() {
        // Year byte 255, implausible month and time kept as they are; exponent
        // 255 with mantissa 0 is 1 (the meter's rule, not infinity).
        QByteArray b = recordBytes(255, 13, 0, 23, 59, 59, {});
        // Floats arrive low word first: 0000 7F80 is the single 0x7F800000, and FF80 in the second
        // word only adds the sign.
        b += QByteArray::fromHex("00007F80");
        b += QByteArray::fromHex("0000FF80");
        const auto r = decodeRecord(b, 0, 2);
        QVERIFY(r);
        QCOMPARE(r->date, QStringLiteral("2255/13/0"));
        QCOMPARE(r->time, QStringLiteral("23:59:59"));
        QCOMPARE(r->values, (QStringList{"1.0000", "-1.0000"}));
    }

    // Record r is there only if (r + 1) * (4 * dc + 6) bytes are. For r = -1 that end is 0, which
    // fits any buffer, so a negative index needs a check of its own.
    void guardsBufferSize_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("r");
        QTest::addColumn<int>("dc");
        QTest::addColumn<bool>("decoded");
        QTest::newRow("empty") << 0 << 0 << 3 << false;
        QTest::newRow("exactly record 0") << 18 << 0 << 3 << true;
        QTest::newRow("one byte short of record 0") << 17 << 0 << 3 << false;
        QTest::newRow("record 1 of a one-record buffer") << 18 << 1 << 3 << false;
        QTest::newRow("one byte short of record 1") << 35 << 1 << 3 << false;
        QTest::newRow("exactly record 1") << 36 << 1 << 3 << true;
        QTest::newRow("negative record") << 36 << -1 << 3 << false;
        // Record sizes past the int range must not wrap to a few bytes.
        QTest::newRow("dc 2^31-1") << 36 << 0 << INT_MAX << false;
        // 4 * (2^30 - 1) + 6 is 2^32 + 2, which 32-bit arithmetic cuts to 2, and 2 bytes would
        // seem to fit in 36.
        QTest::newRow("dc 2^30-1 (4dc+6 wraps to 2)") << 36 << 0 << (1 << 30) - 1 << false;
        QTest::newRow("r and dc 2^31-1") << 36 << INT_MAX << INT_MAX << false;
        QTest::newRow("r 2^31-1") << 36 << INT_MAX << 3 << false;
    }
    void guardsBufferSize() {
        QFETCH(int, size);
        QFETCH(int, r);
        QFETCH(int, dc);
        QFETCH(bool, decoded);
        // The filler bytes don't matter, as only the presence of a result is compared.
        QCOMPARE(decodeRecord(QByteArray(size, '\x01'), r, dc).has_value(), decoded);
    }

    void valueText_data() {
        QTest::addColumn<double>("v");
        QTest::addColumn<QString>("text");
        QTest::newRow("230.5") << 230.5 << "230.5000";
        QTest::newRow("0.98765 rounds up") << 0.98765 << "0.9877";
        QTest::newRow("12345") << 12345.0 << "12345.0000";
        QTest::newRow("0.5") << 0.5 << "0.5000";
        QTest::newRow("-2.5") << -2.5 << "-2.5000";
        QTest::newRow("carry into integer part") << 9.99995 << "10.0000";
        QTest::newRow("tiny rounds to 0") << 0.00004 << "0.0000";
        // A tie at the fourth decimal moves away from zero, and the sign stays because the rounded
        // result isn't zero. Negative zero, in the next row, loses its sign.
        QTest::newRow("tiny negative rounds away") << -0.00005 << "-0.0001";
        QTest::newRow("negative zero") << -0.0 << "0.0000";
        QTest::newRow("smallest subnormal") << 1.401298464324817e-45 << "0.0000";
        // The digits stop at 15 significant ones and zeros fill the rest, so the exact binary
        // value isn't spelled out.
        QTest::newRow("single max")
            << 3.4028234663852886e38 << "340282346638529000000000000000000000000.0000";
        QTest::newRow("float nearest 0.1") << double(0.1f) << "0.1000";
    }
    void valueText() {
        QFETCH(double, v);
        QFETCH(QString, text);
        // The file's separator is '.', whatever the PC's number settings are.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(lpValueText(v), text);
        QLocale::setDefault(QLocale::c());
    }
};

QTEST_GUILESS_MAIN(TestLpRecords)
#include "tst_lp_records.moc"

/*
 * Checks the text pieces of a load profile CSV file one at a time: column names from channel
 * codes, the header's date line, the joined lines, and the file name and path. Each test takes its
 * rows from the _data slot of the same name, which Qt Test runs first, and compares the result
 * exactly. The tests share no state, so a row can be added or removed on its own.
 */
#include "loadprofile/lp_csv.h"

#include <QTest>

using namespace kv;

class TestLpCsv : public QObject {
    Q_OBJECT
  private slots:
    // The number of names follows the second argument, not the length of the code list: codes 1,
    // 3, 6 with DC 2 give two names, and DC 0 gives an empty list.
    void columnNames_data() {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<int>("dc");
        QTest::addColumn<QStringList>("names");
        QStringList all;
        for (int i = 1; i <= 14; ++i)
            all << QString::number(i);
        QTest::newRow("every code")
            << all << 14
            << QStringList{"Vln_avg(point)",     "I_avg(point)",      "kW_avg(interval)",
                           "kVar_avg(interval)", "kVA_avg(interval)", "PF_avg",
                           "kWh+(total)",        "kWh-(total)",       "kvarh+(total)",
                           "kvarh-(total)",      "kVAh(total)",       "kWh(interval)",
                           "kvarh(interval)",    "kVAh(interval)"};
        QTest::newRow("only the first DC channels")
            << QStringList{"1", "3", "6"} << 2 << QStringList{"Vln_avg(point)", "kW_avg(interval)"};
        // A code outside 1 to 14, or one that is no number, takes the name of the column before
        // it. After 5, the codes 15, 0, x and the empty text all become kVA_avg(interval), and 14
        // then gets its own name.
        QTest::newRow("unknown code repeats the previous column")
            << QStringList{"5", "15", "0", "x", "", "14"} << 6
            << QStringList{"kVA_avg(interval)", "kVA_avg(interval)", "kVA_avg(interval)",
                           "kVA_avg(interval)", "kVA_avg(interval)", "kVAh(interval)"};
        // Nothing precedes channel 1, so its unknown code leaves an empty name; the 99 on channel
        // 3 repeats the name of code 2.
        QTest::newRow("unknown code on channel 1 is empty")
            << QStringList{"0", "2", "99"} << 3 << QStringList{"", "I_avg(point)", "I_avg(point)"};
        QTest::newRow("DC 0") << QStringList{"1"} << 0 << QStringList{};
    }
    void columnNames() {
        QFETCH(QStringList, codes);
        QFETCH(int, dc);
        QFETCH(QStringList, names);
        QCOMPARE(lpColumnNames(codes, dc), names);
    }

    void headerDateLine_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("line");
        // The moment is the same in each row. The locale changes field order, separators and the
        // 12 or 24 hour clock, while the prefix and the two blanks before the time stay.
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates)
                               << "Date : 1/27/11  8:05:00 AM";
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany)
                               << "Date : 27.01.11  08:05:00";
        QTest::newRow("zh_CN, zone before the time")
            << QLocale(QLocale::Chinese, QLocale::China) << "Date : 2011/1/27  08:05:00";
    }
    void headerDateLine() {
        QFETCH(QLocale, locale);
        QFETCH(QString, line);
        QCOMPARE(lpHeaderDateLine(locale, QDateTime(QDate(2011, 1, 27), QTime(8, 5, 0))), line);
    }

    void fileBytes_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("DC 3") << QStringList{"Vln_avg(point)", "I_avg(point)", "PF_avg"}
                              << QStringList{"230.5000", "1.2500", "0.5000"}
                              << QByteArray("Date,Time,Vln_avg(point),I_avg(point),PF_avg\r\n"
                                            "2011/1/27,8:5:0,230.5000,1.2500,0.5000\r\n");
        QTest::newRow("DC 1") << QStringList{"PF_avg"} << QStringList{"-0.9877"}
                              << QByteArray("Date,Time,PF_avg\r\n2011/1/27,8:5:0,-0.9877\r\n");
        // No channels: both lines still end, so records do not run together.
        QTest::newRow("DC 0") << QStringList{} << QStringList{}
                              << QByteArray("Date,Time,\r\n2011/1/27,8:5:0,\r\n");
    }
    void fileBytes() {
        QFETCH(QStringList, names);
        QFETCH(QStringList, values);
        QFETCH(QByteArray, bytes);
        // Date and time go in as finished text, so 8:5:0 must come out without zero padding.
        const LpRecord r{"2011/1/27", "8:5:0", values};
        QCOMPARE(lpFileBytes({lpHeaderColumnLine(names), lpRecordLine(r)}), bytes);
    }

    void fileName_data() {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("name");
        // The name uses up to eight characters after the first eight of the serial:
        // SERIALNO12345678XYZ gives 12345678, SERIALNO9 gives 9. With none left, test_ is used.
        // The group counts from 0, so 0 becomes Group1.
        QTest::newRow("serial, group 1")
            << "SERIALNO12345678" << 0 << "12345678_20110127_Group1.csv";
        QTest::newRow("empty, group 2") << "" << 1 << "test__20110127_Group2.csv";
        QTest::newRow("8 characters") << "SERIALNO" << 0 << "test__20110127_Group1.csv";
        QTest::newRow("9 characters") << "SERIALNO9" << 1 << "9_20110127_Group2.csv";
        QTest::newRow("longer than 16")
            << "SERIALNO12345678XYZ" << 0 << "12345678_20110127_Group1.csv";
        QTest::newRow("keeps - and _") << "SERIALNOab-_CD09" << 0 << "ab-_CD09_20110127_Group1.csv";
        // Each of the eight characters after SERIALNO becomes one underscore, so a serial cannot
        // add a folder step or a NUL to the path.
        QTest::newRow("path characters and NUL")
            << QStringLiteral("SERIALNO/..\\") + QChar(0) + QStringLiteral(":*?") << 0
            << "________" + QStringLiteral("_20110127_Group1.csv");
        QTest::newRow("non-ASCII and blanks")
            << QStringLiteral("SERIALNOÄ 2345 8") << 1 << "__2345_8_20110127_Group2.csv";
    }
    void fileName() {
        QFETCH(QString, serial);
        QFETCH(int, group);
        QFETCH(QString, name);
        QCOMPARE(lpFileName(serial, QDate(2011, 1, 27), group), name);
        QCOMPARE(lpFilePath("/opt/kv", name), "/opt/kv/LP Data/" + name);
    }
};

QTEST_GUILESS_MAIN(TestLpCsv)
#include "tst_lp_csv.moc"

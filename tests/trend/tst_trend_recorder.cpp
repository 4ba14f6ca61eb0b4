/*
 * Checks how trend samples become CSV text and how the recorder puts that text into a file. The
 * header, value and row functions are tested first against literal bytes. The last test then uses
 * the header and row functions to build its expected file, so it relies on those earlier checks.
 * The recorder runs against real paths, and an empty error string covers both a written row and an
 * append while not recording. The tests therefore also look at isRecording(), rows() or the file's
 * bytes.
 */
#include "trend/trend_recorder.h"

#include "file_size_limit.h"
#include "trend/trend_record_format.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

using kvtest::fileBytes;

namespace {

using Channels = std::vector<std::size_t>;

// Channels not listed stay NaN, which stands for a value the pass did not bring, so a test can
// leave one out to get an empty field.
kv::TrendSample sampleOf(std::initializer_list<std::pair<std::size_t, float>> values) {
    kv::TrendSample s;
    s.fill(NAN);
    for (const auto& [c, v] : values)
        s[c] = v;
    return s;
}

// Hour, minute, second and milliseconds all need leading zeros here, so a row that fails to pad
// them shows up.
const QDateTime kAt(QDate(2026, 12, 18), QTime(9, 5, 3, 7));

} // namespace

// Must stand at global scope, after the anonymous namespace closes; it lets the test tables carry
// a channel list as a column.
Q_DECLARE_METATYPE(Channels)

class TestTrendRecorder : public QObject {
    Q_OBJECT
  private slots:
    void header_data() {
        QTest::addColumn<Channels>("channels");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("none") << Channels{} << QByteArray("Time\r\n");
        QTest::newRow("units, none for PF")
            << Channels{0, 24, 34} << QByteArray("Time,voltage_n_a,pf_a,frequency\r\n");
        QTest::newRow("angle, energy, phase energy")
            << Channels{28, 35, 54} << QByteArray("Time,angle_v_a,kwh_plus,kvah_c\r\n");
    }
    void header() {
        QFETCH(Channels, channels);
        QFETCH(QByteArray, bytes);
        QCOMPARE(kv::trendRecordHeader(channels), bytes);
    }

    // The meter's float comes back exactly from its text, with '.' whatever
    // the PC's locale, and nothing more than it needs.
    void valueText_data() {
        QTest::addColumn<float>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("voltage") << 230.1f << QByteArray("230.1");
        QTest::newRow("power factor") << 0.95f << QByteArray("0.95");
        QTest::newRow("negative") << -1.25f << QByteArray("-1.25");
        QTest::newRow("zero") << 0.0f << QByteArray("0");
        QTest::newRow("energy") << 123456.7f << QByteArray("123456.7");
        // Needs all eight digits: floats near 229 lie about 0.000015 apart, so a text of 229.1057
        // would read back as another value.
        QTest::newRow("float noise") << 229.10565f << QByteArray("229.10565");
        QTest::newRow("not brought") << float(NAN) << QByteArray();
        QTest::newRow("infinite") << float(INFINITY) << QByteArray();
    }
    void valueText() {
        QFETCH(float, value);
        QFETCH(QByteArray, text);
        const QByteArray got = kv::trendValueText(value);
        QCOMPARE(got, text);
        // An empty text is skipped because strtof would turn it into 0, not into the NaN or
        // infinity it came from.
        if (!got.isEmpty()) QCOMPARE(std::strtof(got.constData(), nullptr), value);
    }

    void row_data() {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<Channels>("channels");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("padded time, chosen order")
            << kAt << Channels{0, 15, 24}
            << QByteArray("2026-12-18T09:05:03.007,230.5,3.25,0.95\r\n");
        QTest::newRow("missing frequency is empty")
            << QDateTime(QDate(2027, 1, 2), QTime(23, 59, 59, 999)) << Channels{0, 34, 24}
            << QByteArray("2027-01-02T23:59:59.999,230.5,,0.95\r\n");
        QTest::newRow("no channels")
            << kAt << Channels{} << QByteArray("2026-12-18T09:05:03.007\r\n");
    }
    void row() {
        QFETCH(QDateTime, at);
        QFETCH(Channels, channels);
        QFETCH(QByteArray, bytes);
        // Listed as 0, 24, 15 while the rows ask for other orders: the channel list alone decides
        // the columns. Channel 34 is absent, which gives the two commas in "230.5,,0.95".
        const kv::TrendSample s = sampleOf({{0, 230.5f}, {24, 0.95f}, {15, 3.25f}});
        QCOMPARE(kv::trendRecordRow(at, s, channels), bytes);
    }

    // Each row is in the file as soon as append returns; stop ends it and a
    // new start empties the file.
    void rowsReachTheFileAsTheyCome() {
        QTemporaryDir dir;
        const QString path = dir.filePath("trend.csv");
        kv::TrendRecorder r;
        QVERIFY(!r.isRecording());
        QVERIFY(r.append(kAt, sampleOf({{0, 1}})).isEmpty()); // not recording: nothing
        QCOMPARE(r.start(path, {0, 34}), QString());
        QVERIFY(r.isRecording());
        // Read before any append, so the header has to reach the file within start itself.
        QCOMPARE(fileBytes(path), QByteArray("Time,voltage_n_a,frequency\r\n"));
        QCOMPARE(r.append(kAt, sampleOf({{0, 230.25f}, {34, 50.0f}})), QString());
        QCOMPARE(fileBytes(path), QByteArray("Time,voltage_n_a,frequency\r\n"
                                             "2026-12-18T09:05:03.007,230.25,50\r\n"));
        // Channel 34 is recorded but missing from this sample, so the row ends in a bare comma and
        // keeps its column count.
        QCOMPARE(r.append(kAt.addMSecs(600), sampleOf({{0, 229.5f}})), QString());
        QCOMPARE(r.rows(), qint64(2));
        r.stop();
        QVERIFY(!r.isRecording());
        QVERIFY(r.append(kAt.addMSecs(1200), sampleOf({{0, 1}})).isEmpty());
        const QByteArray expected = "Time,voltage_n_a,frequency\r\n"
                                    "2026-12-18T09:05:03.007,230.25,50\r\n"
                                    "2026-12-18T09:05:03.607,229.5,\r\n";
        QCOMPARE(fileBytes(path), expected);
        // Same path with another channel list: the old rows and header go, and the row count
        // begins again at 0.
        QCOMPARE(r.start(path, {24}), QString());
        QCOMPARE(r.rows(), qint64(0));
        r.stop();
        QCOMPARE(fileBytes(path), QByteArray("Time,pf_a\r\n"));
    }

    void unwritableFileSaysWhy_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing folder") << QStringLiteral("/nonexistent-folder/trend.csv");
        QTest::newRow("a folder") << QStringLiteral("/tmp");
        // The device opens normally and fails only on writing, so start must push the header out
        // to notice.
        QTest::newRow("full device") << QStringLiteral("/dev/full"); // the header cannot go out
    }
    void unwritableFileSaysWhy() {
        QFETCH(QString, path);
        kv::TrendRecorder r;
        const QString error = r.start(path, {0});
        QVERIFY2(error.contains(path), qPrintable(error));
        QVERIFY(!r.isRecording());
        QVERIFY(r.append(kAt, sampleOf({{0, 1}})).isEmpty());
    }

    // A disk that fills up midway: the rows before stay whole, no half row, the recording stops
    // and says after how many rows.
    void writeFailingMidwayKeepsTheRowsBefore() {
        QTemporaryDir dir;
        const QString path = dir.filePath("trend.csv");
        const QByteArray header = kv::trendRecordHeader(Channels{0});
        const QByteArray row = kv::trendRecordRow(kAt, sampleOf({{0, 230.5f}}), Channels{0});
        // The file may grow by the header and three rows, and half a row more.
        kv::TrendRecorder r;
        QString start;
        QStringList errors;
        {
            // The header is 18 bytes and a row 31, so the limit is 18 + 93 + 15 = 126. Three rows
            // end at 111; a fourth would need 142 and fails partway.
            const kvtest::FileSizeLimit limit(header.size() + 3 * row.size() + row.size() / 2);
            QVERIFY(limit.ok());
            start = r.start(path, {0});
            for (int i = 0; i < 5; ++i)
                errors << r.append(kAt, sampleOf({{0, 230.5f}}));
        }
        // Results are checked only after the block has ended the limit's scope.
        QCOMPARE(start, QString());
        QCOMPARE(errors.mid(0, 3), QStringList(3, QString()));
        QVERIFY2(errors[3].contains(QStringLiteral("after 3 rows")), qPrintable(errors[3]));
        QVERIFY(errors[3].contains(path));
        // The system's reason, as on a full disk, not Qt's "Unknown error".
        QVERIFY2(errors[3].contains(QStringLiteral("File too large")), qPrintable(errors[3]));
        // The fourth append ended the recording, so the fifth is an append while idle and reports
        // nothing again.
        QCOMPARE(errors[4], QString());
        QVERIFY(!r.isRecording());
        QCOMPARE(r.rows(), qint64(3));
        // The file ends at 111 bytes, not 126: the part of the fourth row that still fitted must
        // not remain.
        QCOMPARE(fileBytes(path), header + row + row + row);
    }
};

QTEST_GUILESS_MAIN(TestTrendRecorder)
#include "tst_trend_recorder.moc"

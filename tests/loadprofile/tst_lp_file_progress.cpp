// How far an interrupted download's file got, for --resume.
#include "loadprofile/lp_file_progress.h"

#include <QTest>

// One table drives one check: a row gives a file's bytes and either the expected record count and
// length or the refusal text.
class TstLpFileProgress : public QObject {
    Q_OBJECT
  private slots:
    void progress_data();
    void progress();
};

namespace {
const QByteArray kColumns = "Date,Time,kWh+(total),kVAh(total)";
// Must stay below kColumns: globals of one source file are initialised in the order they are
// written, and this one reads kColumns while it is being built.
const QByteArray kHeader = "Date : 12/18/26  10:00:00\r\n" + kColumns + "\r\n";
const QByteArray kRecord = "2011/1/27,0:0:0,1.0000,2.0000\r\n";
} // namespace

void TstLpFileProgress::progress_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("records"); // -1: refused
    QTest::addColumn<int>("wholeBytes");
    QTest::addColumn<QString>("error");

    QTest::newRow("header only") << kHeader << 0 << int(kHeader.size()) << QString();
    QTest::newRow("eight records") << kHeader + kRecord.repeated(8) << 8
                                   << int(kHeader.size() + 8 * kRecord.size()) << QString();
    // Only lines with their CR LF count: the header's 62 bytes and four records of 31 make 186,
    // and the 13 bytes of the broken line are left out.
    QTest::newRow("last line cut off") << kHeader + kRecord.repeated(4) + "2011/1/27,1:0" << 4
                                       << int(kHeader.size() + 4 * kRecord.size()) << QString();
    // The second record has its four fields and the CR but lacks the LF, so it does not count: one
    // record, 62 + 31 = 93 bytes.
    QTest::newRow("cut off inside its line end")
        << kHeader + kRecord + kRecord.chopped(1) << 1 << int(kHeader.size() + kRecord.size())
        << QString();
    QTest::newRow("empty file") << QByteArray() << -1 << 0
                                << "line 1: the header pair is incomplete";
    QTest::newRow("header cut off")
        << kHeader.chopped(5) << -1 << 0 << "line 2: the header pair is incomplete";
    QTest::newRow("not a download's file")
        << "time,complete\r\n" + kRecord << -1 << 0
        << "line 1: not a load-profile file (no \"Date : \" line)";
    QTest::newRow("other columns")
        << "Date : x\r\nDate,Time,PF_avg\r\n" + kRecord << -1 << 0
        << "line 2: the columns \"Date,Time,PF_avg\" are not those of the group now "
           "(\"Date,Time,kWh+(total),kVAh(total)\")";
    QTest::newRow("record with a field too few")
        << kHeader + kRecord + "2011/1/27,0:15:0,1.0000\r\n" + kRecord << -1 << 0
        << "line 4: 3 fields, expected 4";
    QTest::newRow("LF line ends only")
        << QByteArray("Date : x\n" + kColumns + "\n" + kRecord) << -1 << 0
        << "line 1: a line ends in LF alone (the file's lines end in CR LF)";
}

void TstLpFileProgress::progress() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, records);
    QFETCH(int, wholeBytes);
    QFETCH(QString, error);
    const kv::LpFileProgressResult r = kv::lpFileProgress(bytes, kColumns);
    QCOMPARE(r.error, error);
    if (records < 0) {
        QVERIFY(!r.progress);
        return;
    }
    // QVERIFY returns from the test when there is no progress, so the lines below may dereference
    // it.
    QVERIFY(r.progress);
    QCOMPARE(r.progress->records, records);
    QCOMPARE(int(r.progress->wholeBytes), wholeBytes);
}

QTEST_GUILESS_MAIN(TstLpFileProgress)
#include "tst_lp_file_progress.moc"

// The on-disk spool: order kept across reopening, a torn entry cut off, the
// bound kept by dropping the oldest entries and counting them.
#include "logger/spool.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using kv::logger::Spool;

namespace {
QList<QByteArray> numbered(int from, int to) {
    QList<QByteArray> out;
    for (int i = from; i <= to; ++i)
        out << QByteArray("entry ") + QByteArray::number(i) + QByteArray(100, 'x');
    return out;
}
QStringList segmentFiles(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.seg")}, QDir::Files, QDir::Name);
}
} // namespace

class TstSpool : public QObject {
    Q_OBJECT
  private slots:
    void crc32KnownValues_data();
    void crc32KnownValues();
    void deliversInOrderAcrossReopening();
    void tornLastEntryIsCutOff();
    void pastTheBoundTheOldestGoAndAreCounted();
    void aBatchDroppedWhileInFlightAcknowledgesNothingElse();
    void droppingAfterPartOfASegmentWasSentCountsTheRest();
    void droppedWhileOutCountOnlyIfNotDelivered_data();
    void droppedWhileOutCountOnlyIfNotDelivered();
    void dropsAreSaidAtOnceThenOnceAMinute();
};

void TstSpool::crc32KnownValues_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<quint32>("crc");
    QTest::newRow("empty") << QByteArray() << quint32(0);
    QTest::newRow("check value") << QByteArray("123456789") << quint32(0xCBF43926);
    QTest::newRow("one byte") << QByteArray("a") << quint32(0xE8B7BE43);
}

void TstSpool::crc32KnownValues() {
    QFETCH(QByteArray, bytes);
    QFETCH(quint32, crc);
    QCOMPARE(kv::logger::crc32Of(bytes), crc);
}

void TstSpool::deliversInOrderAcrossReopening() {
    QTemporaryDir dir;
    QString error;
    {
        Spool s(dir.path(), 1024 * 1024);
        QVERIFY(s.open(error));
        QVERIFY(s.append(numbered(1, 10), error));
        QVERIFY(s.append(numbered(11, 20), error));
        QCOMPARE(s.backlogRecords(), 20);
        const QList<QByteArray> first = s.peek(7);
        QCOMPARE(first, numbered(1, 7));
        s.acknowledge(7);
        QCOMPARE(s.backlogRecords(), 13);
        QCOMPARE(s.peek(3), numbered(8, 10));
    }
    // A restart sends on from the first unacknowledged entry, nothing twice.
    Spool again(dir.path(), 1024 * 1024);
    QVERIFY(again.open(error));
    QCOMPARE(again.backlogRecords(), 13);
    QCOMPARE(again.peek(100), numbered(8, 20));
    again.acknowledge(13);
    QCOMPARE(again.backlogRecords(), 0);
    QVERIFY(again.peek(10).isEmpty());
    QVERIFY(again.append(numbered(21, 22), error));
    QCOMPARE(again.peek(10), numbered(21, 22));
}

void TstSpool::tornLastEntryIsCutOff() {
    QTemporaryDir dir;
    QString error;
    {
        Spool s(dir.path(), 1024 * 1024);
        QVERIFY(s.open(error));
        QVERIFY(s.append(numbered(1, 3), error));
    }
    const QStringList files = segmentFiles(dir.path());
    QCOMPARE(files.size(), 1);
    // The process died in the middle of the next batch's write.
    QFile f(QDir(dir.path()).filePath(files.first()));
    QVERIFY(f.open(QIODevice::Append));
    const QByteArray half = QByteArray::fromHex("000000640badc0de") + "entry 4 and";
    f.write(half);
    f.close();
    Spool s(dir.path(), 1024 * 1024);
    QVERIFY(s.open(error));
    QCOMPARE(s.backlogRecords(), 3);
    QVERIFY(s.append(numbered(5, 6), error));
    QCOMPARE(s.peek(10), numbered(1, 3) + numbered(5, 6));
}

void TstSpool::pastTheBoundTheOldestGoAndAreCounted() {
    QTemporaryDir dir;
    QString error;
    // 8 KiB: segments of 1 KiB, about eight entries each.
    Spool s(dir.path(), 8 * 1024);
    QVERIFY(s.open(error));
    for (int i = 1; i <= 200; ++i)
        QVERIFY(s.append(numbered(i, i), error));
    QVERIFY(s.backlogBytes() <= 8 * 1024);
    QVERIFY(s.droppedRecords() > 0);
    QCOMPARE(s.droppedRecords() + s.backlogRecords(), 200);
    // What is left is the newest, still in order and whole.
    const QList<QByteArray> left = s.peek(1000);
    QCOMPARE(left.size(), s.backlogRecords());
    QCOMPARE(left, numbered(int(201 - left.size()), 200));
    // Dropping moved the cursor with it: acknowledging goes on from there.
    s.acknowledge(2);
    QCOMPARE(s.peek(1).value(0), numbered(int(203 - left.size()), int(203 - left.size())).value(0));
}

void TstSpool::aBatchDroppedWhileInFlightAcknowledgesNothingElse() {
    QTemporaryDir dir;
    QString error;
    Spool s(dir.path(), 8 * 1024);
    QVERIFY(s.open(error));
    QVERIFY(s.append(numbered(1, 20), error));
    // A sink sends the oldest five; before the server's answer, the bound
    // drops them (and more) to make room for new entries.
    const QList<QByteArray> sent = s.peek(5);
    QCOMPARE(sent, numbered(1, 5));
    const std::int64_t end = s.position() + sent.size();
    for (int i = 21; i <= 120; ++i)
        QVERIFY(s.append(numbered(i, i), error));
    QVERIFY(s.droppedRecords() > 5);
    const QList<QByteArray> before = s.peek(1000);
    // The answer for the five: nothing still waiting is lost by it.
    s.acknowledgeUpTo(end);
    QCOMPARE(s.peek(1000), before);
    QCOMPARE(s.droppedRecords() + s.backlogRecords(), 120);
    // A batch sent after the drop is acknowledged as sent.
    const std::int64_t next = s.position() + 3;
    s.acknowledgeUpTo(next);
    QCOMPARE(s.peek(1000), before.mid(3));
}

void TstSpool::droppingAfterPartOfASegmentWasSentCountsTheRest() {
    QTemporaryDir dir;
    QString error;
    Spool s(dir.path(), 8 * 1024);
    QVERIFY(s.open(error));
    // The server took three, then went away while entries kept coming.
    QVERIFY(s.append(numbered(1, 5), error));
    s.acknowledge(3);
    for (int i = 6; i <= 200; ++i)
        QVERIFY(s.append(numbered(i, i), error));
    QVERIFY(s.droppedRecords() > 0);
    QCOMPARE(s.droppedRecords() + s.backlogRecords(), 197);
    const QList<QByteArray> left = s.peek(1000);
    QCOMPARE(left.size(), s.backlogRecords());
    QCOMPARE(left, numbered(int(201 - left.size()), 200));
}

void TstSpool::droppedWhileOutCountOnlyIfNotDelivered_data() {
    QTest::addColumn<bool>("delivered");
    QTest::newRow("the server takes them") << true;
    QTest::newRow("the send fails") << false;
}

void TstSpool::droppedWhileOutCountOnlyIfNotDelivered() {
    QFETCH(bool, delivered);
    QTemporaryDir dir;
    QString error;
    Spool s(dir.path(), 8 * 1024);
    QVERIFY(s.open(error));
    // A full spool: what the bound dropped before any send is gone for good.
    for (int i = 1; s.droppedRecords() == 0 && i < 1000; ++i)
        QVERIFY(s.append(numbered(i, i), error));
    const std::int64_t before = s.droppedRecords();
    // A connection comes back: all that waits goes out as one batch, and
    // while its answer is awaited the next entries push the oldest out.
    const QList<QByteArray> out = s.peek(1000);
    const std::int64_t end = s.position() + out.size();
    s.sending(end);
    for (int i = 0; i < 20; ++i)
        QVERIFY(s.append(numbered(5000 + i, 5000 + i), error));
    // They left the spool (the bound holds) but were on their way.
    QVERIFY(s.backlogBytes() <= 8 * 1024);
    const std::int64_t outAndDropped = out.size() + 20 - s.backlogRecords();
    QVERIFY(outAndDropped > 0);
    QCOMPARE(s.droppedRecords(), before);
    if (delivered) {
        s.acknowledgeUpTo(end);
        QCOMPARE(s.droppedRecords(), before);
        QCOMPARE(s.peek(1000), numbered(5000 + 20 - int(s.backlogRecords()), 5019));
    } else {
        s.sendFailed();
        QCOMPARE(s.droppedRecords(), before + outAndDropped);
        // A later batch that is delivered does not take the count back.
        s.sending(s.position() + 2);
        s.acknowledgeUpTo(s.position() + 2);
        QCOMPARE(s.droppedRecords(), before + outAndDropped);
    }
}

void TstSpool::dropsAreSaidAtOnceThenOnceAMinute() {
    QTemporaryDir dir;
    QString error;
    Spool s(dir.path(), 8 * 1024);
    QVERIFY(s.open(error));
    kv::logger::DropReport report;
    QVERIFY(s.append(numbered(1, 5), error));
    QVERIFY(report.news(QStringLiteral("mqtt"), s, 0).isEmpty()); // nothing dropped yet
    int i = 6;
    for (; s.droppedRecords() == 0 && i < 1000; ++i)
        QVERIFY(s.append(numbered(i, i), error));
    const std::int64_t first = s.droppedRecords();
    const QString said = report.news(QStringLiteral("mqtt"), s, 1000);
    QVERIFY2(said.startsWith(QStringLiteral("mqtt spool full (8 kB): %1 of the oldest").arg(first)),
             qPrintable(said));
    for (const int end = i + 100; i < end; ++i)
        QVERIFY(s.append(numbered(i, i), error));
    QVERIFY(s.droppedRecords() > first);
    QVERIFY(report.news(QStringLiteral("mqtt"), s, 30000).isEmpty()); // within the minute
    const QString later = report.news(QStringLiteral("mqtt"), s, 61000);
    QVERIFY2(later.contains(QStringLiteral(": %1 of the oldest records dropped unsent, %2 in all")
                                .arg(s.droppedRecords() - first)
                                .arg(s.droppedRecords())),
             qPrintable(later));
}

QTEST_GUILESS_MAIN(TstSpool)
#include "tst_spool.moc"

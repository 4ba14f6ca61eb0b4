// The ring, the message history and the statistics keep a bounded amount and
// drop the oldest first.
#include "diagnostics/frame_ring.h"
#include "diagnostics/link_statistics.h"
#include "diagnostics/message_history.h"
#include "modbus/crc.h"

#include <QRegularExpression>
#include <QTest>
#include <algorithm>

using kv::FrameEvent;
using kv::FrameRecord;

namespace {
// Function, start and quantity are the same in each record, so the statistics put them all in one
// row, which the tests read as transactions().at(0).
FrameRecord at(std::int64_t us, FrameEvent e = FrameEvent::Request) {
    FrameRecord r;
    r.monoUs = us;
    r.event = e;
    r.attempt = 1;
    r.function = 3;
    r.start = 4096;
    r.quantity = 100;
    return r;
}
} // namespace

class TestBoundedStores : public QObject {
    Q_OBJECT
  private slots:
    void ringKeepsTheNewestWithTheirNumbers() {
        kv::FrameRing ring(3);
        // Five pushes into three places: numbers 0 and 1 fall out, 2 to 4 stay. The time of each
        // record equals its number, so bySeq can be checked against it.
        for (int i = 0; i < 5; ++i)
            ring.push(at(i));
        QCOMPARE(ring.size(), 3);
        QCOMPARE(ring.beginSeq(), std::uint64_t(2));
        // The end is one past the newest number, so the loop below runs from 2 up to but not
        // including 5.
        QCOMPARE(ring.endSeq(), std::uint64_t(5));
        QVERIFY(!ring.holds(1));
        for (std::uint64_t s = 2; s < 5; ++s)
            QCOMPARE(ring.bySeq(s).monoUs, std::int64_t(s));
        // Clearing empties the ring without restarting the numbers. A reader that remembers a
        // number therefore can't mistake a new record for an old one.
        ring.clear();
        QCOMPARE(ring.size(), 0);
        ring.push(at(9));
        QCOMPARE(ring.beginSeq(), std::uint64_t(5)); // numbers go on
        QCOMPARE(ring.bySeq(5).monoUs, std::int64_t(9));
    }

    void historyDropsTheOldest() {
        kv::MessageHistory history(3);
        QStringList dropped;
        // add returns true when it had to drop a message. The list collects the number of the
        // message being added, not of the one dropped: adding 3 pushes out 0, and adding 4 pushes
        // out 1.
        for (int i = 0; i < 5; ++i)
            if (history.add({QDateTime(QDate(2026, 12, 18), QTime(10, 0, i)), kv::MessageKind::Link,
                             QString::number(i)}))
                dropped << QString::number(i);
        QCOMPARE(dropped, (QStringList{"3", "4"}));
        QCOMPARE(history.size(), 3);
        QCOMPARE(history.at(0).text, QStringLiteral("2"));
        // Each message is a line of time, kind and text with tabs between, and the last line ends
        // in a newline too.
        QCOMPARE(kv::messagesText(history), QStringLiteral("2026-12-18 10:00:02.000\tlink\t2\n"
                                                           "2026-12-18 10:00:03.000\tlink\t3\n"
                                                           "2026-12-18 10:00:04.000\tlink\t4\n"));
    }

    void spreads_data() {
        QTest::addColumn<QList<qint64>>("samples");
        QTest::addColumn<QList<qint64>>("minMedianP95Max");
        QTest::newRow("one") << QList<qint64>{7} << QList<qint64>{7, 7, 7, 7};
        // Five samples: the median ranks 2.5, taken up to 3, and 95 % ranks 4.75, taken up to 5.
        // Both ranks count in sorted order, so the input order must not matter.
        QTest::newRow("unsorted") << QList<qint64>{5, 1, 4, 2, 3} << QList<qint64>{1, 3, 5, 5};
        QList<qint64> hundred;
        for (int i = 100; i >= 1; --i)
            hundred << i;
        QTest::newRow("1..100") << hundred << QList<qint64>{1, 50, 95, 100};
        // Nearest rank: the ceiling of p x n. Counts where rounding, the
        // floor or the upper middle would take another sample.
        QTest::newRow("2: median the lower")
            << QList<qint64>{20, 10} << QList<qint64>{10, 10, 20, 20};
        // The median ranks exactly 2, which is 20; the upper middle would be 30. 95 % ranks 3.8,
        // taken up to 4, which is 40.
        QTest::newRow("4: median the lower middle")
            << QList<qint64>{40, 10, 30, 20} << QList<qint64>{10, 20, 40, 40};
        // Rounding 10.45 would give rank 10 and the sample 100, while the ceiling gives rank 11
        // and 110. The median ranks 5.5, taken up to 6, which is 60.
        QTest::newRow("11: 95 % ranks 10.45, taken up")
            << QList<qint64>{110, 100, 90, 80, 70, 60, 50, 40, 30, 20, 10}
            << QList<qint64>{10, 60, 110, 110};
        // Rank 7 is 70, where the floor would give 60. Rank 13 is 130, where rounding 12.35 would
        // give 120.
        QTest::newRow("13: median ranks 6.5, 95 % 12.35")
            << QList<qint64>{130, 120, 110, 100, 90, 80, 70, 60, 50, 40, 30, 20, 10}
            << QList<qint64>{10, 70, 130, 130};
        QList<qint64> twenty;
        for (int i = 20; i >= 1; --i)
            twenty << 10 * i;
        // A product that came out slightly above 19 through floating-point error would be taken up
        // to 20 and give 200 instead of 190.
        QTest::newRow("20: 95 % ranks exactly 19") << twenty << QList<qint64>{10, 100, 190, 200};
    }
    void spreads() {
        QFETCH(QList<qint64>, samples);
        QFETCH(QList<qint64>, minMedianP95Max);
        const kv::Spread s = kv::spreadOf({samples.begin(), samples.end()});
        QCOMPARE(s.count, int(samples.size()));
        QCOMPARE((QList<qint64>{s.min, s.median, s.p95, s.max}), minMedianP95Max);
        // No samples is a valid input and gives a count of 0; a caller has to look at the count
        // before using the other values.
        QCOMPARE(kv::spreadOf({}).count, 0);
    }

    // An exception reply counts as the asked meter's refusal only when it
    // names the asked address; from another one it is an address error.
    void exceptionsByTheirAddress() {
        kv::LinkStatistics stats;
        // Builds a time-out whose partial bytes carry a valid CRC, low byte first. The CRC has to
        // be worked out before the first append, since appending changes the bytes it covers.
        const auto timeOut = [](const char* hex) {
            FrameRecord r = at(0, FrameEvent::TimeOut);
            r.address = 15;
            r.bytes = QByteArray::fromHex(hex);
            const std::uint16_t crc = kv::crc16(r.bytes, int(r.bytes.size()));
            r.bytes.append(char(crc & 0xFF)).append(char(crc >> 8));
            return r;
        };
        // 0x0f is the asked address 15, and 0x83 is function 3 with its top bit set, the mark of
        // an exception. The next record has the same form but comes from address 16. The third has
        // no exception bit and stays a plain time-out. Each record lands in exactly one of the
        // three counts.
        stats.add(timeOut("0f8302"));
        stats.add(timeOut("108302"));
        stats.add(timeOut("0f03"));
        const kv::TransactionStats& row = stats.transactions().at(0);
        QCOMPARE((QList<int>{row.exceptions, row.addressErrors, row.timeOuts}),
                 (QList<int>{1, 1, 1}));
    }

    // Errors count for a minute; a reset starts every count anew.
    void errorsOfTheLastMinuteAndReset() {
        kv::LinkStatistics stats;
        stats.add(at(0, FrameEvent::TimeOut));
        stats.add(at(30'000'000, FrameEvent::GiveUp));
        // A request is no error, so it must not add to the counts below.
        stats.add(at(31'000'000, FrameEvent::Request));
        QCOMPARE(stats.errorsInLastMinute(59'000'000), 2);
        // An error exactly 60 s old no longer counts: the one at 0 has left the minute, the one at
        // 30 s is still in it.
        QCOMPARE(stats.errorsInLastMinute(60'000'000), 1);
        QCOMPARE(stats.errorsInLastMinute(90'000'001), 0);
        // Three passes give two periods, 600 ms and 700 ms, because the first pass has nothing
        // before it to measure from.
        stats.passEnded(0);
        stats.passEnded(600'000);
        stats.passEnded(1'300'000);
        const kv::Spread p = stats.passPeriods();
        QCOMPARE(p.count, 2);
        QCOMPARE(p.min, 600'000);
        QCOMPARE(p.max, 700'000);
        QCOMPARE(stats.passes(), 3);
        // The time passed in becomes the start for the byte rate below.
        stats.reset(2'000'000);
        QCOMPARE(stats.passes(), 0);
        QVERIFY(stats.transactions().empty());
        QCOMPARE(stats.passPeriods().count, 0);
        // Bytes both ways, the pieces of a time-out too, a second since the reset.
        const auto withBytes = [](std::int64_t us, FrameEvent e, int n) {
            FrameRecord r = at(us, e);
            r.bytes = QByteArray(n, '\x0f');
            return r;
        };
        stats.add(withBytes(2'500'000, FrameEvent::Request, 8));
        stats.add(withBytes(3'000'000, FrameEvent::Reply, 205));
        stats.add(withBytes(3'500'000, FrameEvent::TimeOut, 3));
        QCOMPARE(stats.bytes(), 216);
        // 8 + 205 + 3 = 216 bytes over the 2 s from the reset at 2 s to 4 s gives 108.
        QCOMPARE(stats.bytesPerSecond(4'000'000), 108.0);
        // At the moment of the reset no time has passed; the rate is 0 rather than a division by
        // zero.
        QCOMPARE(stats.bytesPerSecond(2'000'000), 0.0);
    }

    // The pass period is measured between passes of one run on line: a
    // give-up, a pass that ended off line or the tool going off line ends
    // the run, and the time off line never becomes a period.
    void passPeriodsOnlyWithinARunOnLine_data() {
        QTest::addColumn<QStringList>("steps"); // "pass <ms>", "off <ms>" (pass ended off line),
                                                // "giveup <ms>", "offline"
        QTest::addColumn<QList<qint64>>("periodsMs");
        QTest::newRow("on line throughout")
            << QStringList{"pass 0", "pass 600", "pass 1300"} << QList<qint64>{600, 700};
        // The gap from 600 to 117000 must not appear. The pass at 117000 only starts a new run,
        // and the one at 117700 gives its first period, 700.
        QTest::newRow("give-up, back 108 s later")
            << QStringList{"pass 0",   "pass 600",    "giveup 9000",
                           "off 9100", "pass 117000", "pass 117700"}
            << QList<qint64>{600, 700};
        // The give-up has to end the run by itself, without a pass that reports being off line.
        QTest::newRow("give-up heard, no pass ended off line")
            << QStringList{"pass 0", "pass 600", "giveup 9000", "pass 117000", "pass 117700"}
            << QList<qint64>{600, 700};
        QTest::newRow("off line by the button between passes")
            << QStringList{"pass 0", "pass 500", "offline", "pass 60000", "pass 60800"}
            << QList<qint64>{500, 800};
        // The pass that ended at 900 gives no period of its own and is no starting point for the
        // pass at 30000.
        QTest::newRow("pass ended off line")
            << QStringList{"pass 0", "off 900", "pass 30000", "pass 30600"} << QList<qint64>{600};
    }
    void passPeriodsOnlyWithinARunOnLine() {
        QFETCH(QStringList, steps);
        QFETCH(QList<qint64>, periodsMs);
        kv::LinkStatistics stats;
        for (const QString& step : steps) {
            const QStringList w = step.split(' ');
            // "offline" carries no time, hence the check before the second word is read.
            const std::int64_t us = w.size() > 1 ? w[1].toLongLong() * 1000 : 0;
            if (w[0] == "pass") stats.passEnded(us, true);
            if (w[0] == "off") stats.passEnded(us, false);
            if (w[0] == "giveup") stats.add(at(us, FrameEvent::GiveUp));
            if (w[0] == "offline") stats.lineEnded();
        }
        // Spreads keep no order of arrival, so only the count and the two ends are compared; after
        // sorting, these are the first and the last.
        std::sort(periodsMs.begin(), periodsMs.end());
        const kv::Spread p = stats.passPeriods();
        QCOMPARE(p.count, int(periodsMs.size()));
        QCOMPARE(p.min, periodsMs.first() * 1000);
        QCOMPARE(p.max, periodsMs.last() * 1000);
        // Passes that ended off line count as passes though they give no period. The space in the
        // pattern keeps "offline" out.
        QCOMPARE(stats.passes(), int(steps.filter(QRegularExpression("^(pass|off) ")).size()));
    }

    // Transactions count each exchange once, attempts every request sent; the
    // outcomes of the attempts add up to the attempts.
    void transactionsAndAttemptsCountedApart() {
        kv::LinkStatistics stats;
        // The attempt number decides the count: 1 opens a new transaction, a higher one is a retry
        // of the open one.
        const auto request = [&](int attempt) {
            FrameRecord r = at(0);
            r.attempt = static_cast<std::uint8_t>(attempt);
            stats.add(r);
        };
        // The bytes are filler; the outcome is taken from the check stored in the record.
        const auto reply = [&](kv::ReplyCheck check) {
            FrameRecord r = at(0, FrameEvent::Reply);
            r.check = check;
            r.bytes = QByteArray(205, 'x');
            stats.add(r);
        };
        request(1); // CRC error, bad reply, then good
        reply(kv::ReplyCheck::CrcError);
        request(2);
        reply(kv::ReplyCheck::BadReply);
        request(3);
        reply(kv::ReplyCheck::Ok);
        request(1); // good at once
        reply(kv::ReplyCheck::Ok);
        const kv::TransactionStats& row = stats.transactions().at(0);
        QCOMPARE(row.requests, 2);
        QCOMPARE(row.attempts, 4);
        // Attempts 2 and 3 of the first transaction. Together with the 2 requests they make the 4
        // attempts.
        QCOMPARE(row.retries, 2);
        QCOMPARE(row.goodReplies, 2);
        QCOMPARE(row.crcErrors, 1);
        QCOMPARE(row.badReplies, 1);
        QCOMPARE(row.goodReplies + row.crcErrors + row.badReplies, row.attempts);
    }
};

QTEST_MAIN(TestBoundedStores)
#include "tst_bounded_stores.moc"

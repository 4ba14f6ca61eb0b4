/*
 * Builds frame records by hand and checks the texts made from them: the meaning in words, the
 * exported lines, the time and hex columns, and the wall-clock times. framed() completes the bytes
 * with a CRC and lineEvent() puts them in a record of one fixed read, so that a row states only
 * what differs. Each slot whose name ends in _data supplies the rows for the slot of the same name
 * without it. The two wall-clock tests change the TZ variable of the whole process and put it back
 * through a scope guard, also when a comparison fails or the test is skipped.
 */
#include "diagnostics/frame_export.h"
#include "diagnostics/frame_meaning.h"
#include "modbus/crc.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QTest>

using kv::FrameEvent;
using kv::FrameRecord;
using kv::ReplyCheck;

namespace {

// Hex bytes with their CRC appended (low byte first).
QByteArray framed(const char* hex) {
    QByteArray b = QByteArray::fromHex(hex);
    // Worked out before either append, as the CRC covers only the bytes in front of it.
    const std::uint16_t crc = kv::crc16(b, static_cast<int>(b.size()));
    b.append(static_cast<char>(crc & 0xFF));
    b.append(static_cast<char>(crc >> 8));
    return b;
}

// A record of the transaction "read holding 4096 ×100" at address 15.
FrameRecord lineEvent(FrameEvent e, QByteArray bytes, int attempt = 1,
                      ReplyCheck check = ReplyCheck::Ok, int responseUs = -1) {
    FrameRecord r;
    r.event = e;
    r.bytes = std::move(bytes);
    r.attempt = static_cast<std::uint8_t>(attempt);
    r.check = check;
    r.responseUs = responseUs;
    r.address = 15;
    r.function = 3;
    r.start = 4096;
    r.quantity = 100;
    return r;
}

} // namespace

// Lets a FrameRecord travel through a test data column. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(kv::FrameRecord)

class TestFrameMeaning : public QObject {
    Q_OBJECT
  private slots:
    void meanings_data() {
        QTest::addColumn<FrameRecord>("record");
        QTest::addColumn<QString>("meaning");
        QTest::addColumn<bool>("error");
        // 3 bytes, 2 of CRC and 200 zeros make 205, the length of a full reply for 100 registers.
        // The CRC is not at the end, so these bytes are no valid frame; the rows that use them
        // rely on the record's check for the outcome.
        const QByteArray reply205 = framed("0f03c8") + QByteArray(200, '\0');
        QTest::newRow("read holding") << lineEvent(FrameEvent::Request, framed("0f0310000064"))
                                      << "read holding 4096 ×100" << false;
        // The record still says function 3 and start 4096, so this text can only come from the
        // bytes: 0x04 is read input and 0x107e is 4222.
        QTest::newRow("read input") << lineEvent(FrameEvent::Request, framed("0f04107e0002"))
                                    << "read input 4222 ×2" << false;
        QTest::newRow("retry") << lineEvent(FrameEvent::Request, framed("0f0310000064"), 3)
                               << "read holding 4096 ×100, attempt 3 of 5" << false;
        // 0x1022 is 4130, followed by one register, two data bytes and the value 0x0064, which is
        // 100. A single register is named alone, several as a range.
        QTest::newRow("write one") << lineEvent(FrameEvent::Request, framed("0f1010220001020064"))
                                   << "write 4130 = 100" << false;
        QTest::newRow("write two")
            << lineEvent(FrameEvent::Request, framed("0f10102100020400010002"))
            << "write 4129..4130 = 1, 2" << false;
        // At most four values are written out; an ellipsis stands for the rest.
        QTest::newRow("write six")
            << lineEvent(FrameEvent::Request, framed("0f101021000610000100020003000400050006"))
            << "write 4129..4134 = 1, 2, 3, 4, …" << false;
        // 106'400 µs are shown in whole milliseconds.
        QTest::newRow("reply") << lineEvent(FrameEvent::Reply, reply205, 1, ReplyCheck::Ok, 106'400)
                               << "reply 205 bytes, 106 ms" << false;
        // An error names its attempt even when it is the first, unlike the plain request above.
        QTest::newRow("crc") << lineEvent(FrameEvent::Reply, reply205, 1, ReplyCheck::CrcError,
                                          9000)
                             << "CRC error, attempt 1 of 5" << true;
        QTest::newRow("crc, fourth attempt")
            << lineEvent(FrameEvent::Reply, reply205, 4, ReplyCheck::CrcError, 9000)
            << "CRC error, attempt 4 of 5" << true;
        // The replying address is read from the first byte, 0x10 = 16, and set against the
        // record's 15.
        QTest::newRow("address") << lineEvent(FrameEvent::Reply,
                                              framed("1003c8") + QByteArray(200, '\0'), 1,
                                              ReplyCheck::AddressError)
                                 << "address 16 ≠ 15, attempt 1 of 5" << true;
        // 0xca is 202, while 100 registers of two bytes need 200.
        QTest::newRow("bad reply, byte count")
            << lineEvent(FrameEvent::Reply, framed("0f03ca") + QByteArray(202, '\0'), 1,
                         ReplyCheck::BadReply)
            << "bad reply: byte count 202 for 100 registers, attempt 1 of 5" << true;
        QTest::newRow("bad reply, function")
            << lineEvent(FrameEvent::Reply, framed("0f04c8") + QByteArray(200, '\0'), 1,
                         ReplyCheck::BadReply)
            << "bad reply: function 4 for 3, attempt 1 of 5" << true;
        // Four bytes and a CRC make 6. A full echo of a write has 8: address, function, two bytes
        // each for start and quantity, and the CRC.
        FrameRecord write =
            lineEvent(FrameEvent::Reply, framed("0f101022"), 1, ReplyCheck::BadReply);
        // The record becomes a write of one register at 4130, so that the reply is judged as an
        // echo and not as read data.
        write.function = 16;
        write.start = 4130;
        write.quantity = 1;
        QTest::newRow("bad reply, short echo")
            << write << "bad reply: echo of 6 bytes, not 8, attempt 1 of 5" << true;
        // Now the length is right, but 0x1023 is 4131, a register that was not asked for.
        write.bytes = framed("0f1010230001");
        QTest::newRow("bad reply, other register")
            << write << "bad reply: echo 4131 ×1 for 4130 ×1, attempt 1 of 5" << true;
        // Without any bytes the text leaves out how many came.
        QTest::newRow("time-out") << lineEvent(FrameEvent::TimeOut, {}, 3)
                                  << "time-out, attempt 3 of 5" << true;
        QTest::newRow("time-out, partial")
            << lineEvent(FrameEvent::TimeOut, QByteArray::fromHex("0f03c8"), 2)
            << "time-out, attempt 2 of 5, 3 bytes came" << true;
        // An exception reply is recorded as a time-out with five bytes. The wording recognises it
        // by the function's top bit and a valid CRC.
        QTest::newRow("exception") << lineEvent(FrameEvent::TimeOut, framed("0f8302"), 1)
                                   << "exception 02, attempt 1 of 5" << true;
        // The code in hex, as the protocol names them: 0x0B is "0b", not 11.
        QTest::newRow("exception 0x0B") << lineEvent(FrameEvent::TimeOut, framed("0f830b"), 2)
                                        << "exception 0b, attempt 2 of 5" << true;
        QTest::newRow("exception 0x10") << lineEvent(FrameEvent::TimeOut, framed("0f8310"), 5)
                                        << "exception 10, attempt 5 of 5" << true;
        // Another slave refusing: its address is named, as for any reply from it.
        QTest::newRow("exception from another address")
            << lineEvent(FrameEvent::TimeOut, framed("108302"), 1)
            << "exception 02, address 16 ≠ 15, attempt 1 of 5" << true;
        // Five bytes that only look like an exception: their CRC is wrong.
        QTest::newRow("not an exception")
            << lineEvent(FrameEvent::TimeOut, QByteArray::fromHex("0f83020000"), 1)
            << "time-out, attempt 1 of 5, 5 bytes came" << true;
        QTest::newRow("give-up") << lineEvent(FrameEvent::GiveUp, {}, 5)
                                 << "give-up after 5 attempts" << true;
        // Two bytes are too few to decode, so only the length is told. A request is no error even
        // then.
        QTest::newRow("short request")
            << lineEvent(FrameEvent::Request, QByteArray::fromHex("0f03")) << "request, 2 bytes"
            << false;
    }
    void meanings() {
        QFETCH(FrameRecord, record);
        QFETCH(QString, meaning);
        QFETCH(bool, error);
        // The 5 is the limit behind "of 5"; it is passed in and is not part of the record.
        QCOMPARE(kv::describeFrame(record, 5), meaning);
        QCOMPARE(kv::isErrorFrame(record), error);
    }

    // Text and CSV lines carry every column; a CSV field with a comma is quoted.
    void exportLines() {
        FrameRecord r = lineEvent(FrameEvent::Request, framed("0f10102100020400010002"));
        r.monoUs = 1'234'567;
        // Only the end of the line is compared here, because the wall time in front depends on the
        // machine's zone; it is checked by itself below. The last five characters of the hex text
        // are the two CRC bytes, which saves writing them out.
        const QString csv = kv::frameCsvLine(r, 5);
        QVERIFY2(csv.endsWith(QStringLiteral(",1234.567,→,0F 10 10 21 00 02 04 00 01 00 02 ") +
                              kv::hexBytes(r.bytes).right(5) +
                              QStringLiteral(",\"write 4129..4130 = 1, 2\"")),
                 qPrintable(csv));
        QCOMPARE(kv::frameTextLine(r, 5).split(u'\t').size(), 5);
        // The first field has no comma and can be cut out directly. Splitting this whole line at
        // commas would break the quoted meaning in two.
        QCOMPARE(kv::frameCsvLine(r, 5).section(u',', 0, 0), kv::frameIsoWallTime(r));
        QCOMPARE(kv::frameCsvHeader().split(u',').size(), 5);
    }

    // The link clock as milliseconds with three decimals and the bytes as
    // spaced upper-case hex, formatted without doubles or a hex pass: the
    // same texts as the library's formatting, at the edges of both.
    void columnTexts_data() {
        QTest::addColumn<qint64>("us");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("ms");
        QTest::addColumn<QString>("hex");
        QTest::newRow("zero, empty") << qint64(0) << QByteArray() << "0.000"
                                     << "";
        // The explicit length is needed: without it the array would end at the zero byte and be
        // empty.
        QTest::newRow("under a ms") << qint64(999) << QByteArray("\x00", 1) << "0.999"
                                    << "00";
        QTest::newRow("whole ms") << qint64(16'015'000) << QByteArray("\xff\x0a") << "16015.000"
                                  << "FF 0A";
        QTest::newRow("fraction") << qint64(16'015'613) << QByteArray("\x0f\x03\x10") << "16015.613"
                                  << "0F 03 10";
        // Whole milliseconds come to 0 here, and 0 has no sign, so the minus has to be written
        // separately.
        QTest::newRow("negative, under a ms") << qint64(-500) << QByteArray("\x80") << "-0.500"
                                              << "80";
        QTest::newRow("negative") << qint64(-1'234'567) << QByteArray("\x7f\x00\x01", 3)
                                  << "-1234.567"
                                  << "7F 00 01";
        // The count of microseconds no longer fits in 32 bits, and the byte array is as long as a
        // full reply.
        QTest::newRow("a day") << qint64(86'400'000'001) << QByteArray(205, '\xab')
                               << "86400000.001"
                               << QString::fromLatin1(QByteArray(205, '\xab').toHex(' ')).toUpper();
    }
    void columnTexts() {
        QFETCH(qint64, us);
        QFETCH(QByteArray, bytes);
        FrameRecord r;
        r.monoUs = us;
        QTEST(kv::frameMonoMs(r), "ms");
        // The same value through the library's own formatting, so that the two can't drift apart.
        QCOMPARE(kv::frameMonoMs(r), QString::number(static_cast<double>(us) / 1000.0, 'f', 3));
        QTEST(kv::hexBytes(bytes), "hex");
    }

    // The monitor's running wall-clock texts (the offset from UTC worked out
    // once a minute) are the local time's, across the clock changes of a
    // zone with summer time and across midnight.
    void wallTimesAcrossClockChanges() {
        // A variable that isn't set reads as a null array, which the guard tells from an empty
        // one: it then removes TZ instead of setting it to nothing.
        const QByteArray zone = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        const auto restore = qScopeGuard([&] {
            if (zone.isNull())
                qunsetenv("TZ");
            else
                qputenv("TZ", zone);
        });
        const auto utc = [](int month, int day, int hour) {
            return QDateTime(QDate(2026, month, day), QTime(hour, 0), Qt::UTC).toMSecsSinceEpoch();
        };
        // Equal offsets in January and July mean that the zone's rules were not found. The
        // comparisons would then pass without crossing a clock change.
        if (QDateTime::fromMSecsSinceEpoch(utc(1, 15, 12)).offsetFromUtc() ==
            QDateTime::fromMSecsSinceEpoch(utc(7, 15, 12)).offsetFromUtc())
            QSKIP("no zone with summer time on this machine");
        // One object serves all the times, so an offset it keeps from before a change would show
        // up as a wrong text after it.
        kv::WallTimeTexts texts;
        FrameRecord r;
        int compared = 0;
        // Spring forward, fall back (01:00 UTC both), and local midnight.
        for (std::int64_t around : {utc(3, 29, 1), utc(10, 25, 1), utc(6, 30, 22)}) {
            // An hour on either side of each moment. The step of 7.013 s doesn't divide a minute,
            // so seconds and milliseconds keep changing.
            for (std::int64_t ms = around - 3'600'000; ms < around + 3'600'000; ms += 7'013) {
                r.wallMs = ms;
                const QString local =
                    QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("hh:mm:ss.zzz"));
                QCOMPARE(texts(r), local);
                QCOMPARE(kv::frameWallTime(r), local);
                ++compared;
            }
        }
        // 7'200'000 ms in steps of 7'013 give 1027 times per moment, 3081 in all. The check fails
        // if the loops ran short.
        QVERIFY(compared > 3000);
    }

    // Exported wall times carry the date and the offset in force at that
    // moment, on both sides of a clock change, and +00:00 rather than Z.
    void isoWallTimes_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<qint64>("wallMs");
        QTest::addColumn<QString>("text");
        const auto utc = [](int month, int day, int hour, int minute, int ms) {
            return QDateTime(QDate(2026, month, day), QTime(hour, minute, 0, ms), Qt::UTC)
                .toMSecsSinceEpoch();
        };
        // 00:59 UTC is 01:59 at +01:00. One minute later, in the next row, the local clock reads
        // 03:00 at +02:00, so the offset must belong to the moment itself and not to the day.
        QTest::newRow("Berlin winter") << QByteArray("Europe/Berlin") << utc(3, 29, 0, 59, 250)
                                       << "2026-03-29T01:59:00.250+01:00";
        QTest::newRow("Berlin summer") << QByteArray("Europe/Berlin") << utc(3, 29, 1, 0, 0)
                                       << "2026-03-29T03:00:00.000+02:00";
        QTest::newRow("UTC") << QByteArray("UTC") << utc(12, 19, 23, 59, 999)
                             << "2026-12-19T23:59:00.999+00:00";
        // Five hours back from 03:00 on 1 January leads into the previous year; the date has to be
        // local as well as the time.
        QTest::newRow("west of UTC, the day before")
            << QByteArray("America/New_York") << utc(1, 1, 3, 0, 7)
            << "2025-12-31T22:00:00.007-05:00";
    }
    void isoWallTimes() {
        QFETCH(QByteArray, zone);
        QFETCH(qint64, wallMs);
        const QByteArray was = qgetenv("TZ");
        qputenv("TZ", zone);
        const auto restore = qScopeGuard([&] {
            if (was.isNull())
                qunsetenv("TZ");
            else
                qputenv("TZ", was);
        });
        // An unknown zone falls back to UTC. None of the other rows has an offset of 0 at its
        // moment, so 0 there means that the zone is missing.
        if (zone != "UTC" && QDateTime::fromMSecsSinceEpoch(wallMs).offsetFromUtc() == 0)
            QSKIP("the zone is not known on this machine");
        FrameRecord r;
        r.wallMs = wallMs;
        QTEST(kv::frameIsoWallTime(r), "text");
    }
};

QTEST_MAIN(TestFrameMeaning)
#include "tst_frame_meaning.moc"

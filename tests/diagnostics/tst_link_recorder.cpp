// The recorder on the real link, serial port and clock against the simulated
// meter: it sees exactly the frames on the wire, and counts them.
#include "../e2e/sim_rig.h"
#include "diagnostics/frame_meaning.h"
#include "diagnostics/link_recorder.h"
#include "fake_serial_port.h"
#include "form_controls.h"
#include "patience.h"

#include <QTest>

using kv::FrameEvent;
using kv::FrameRecord;
using kvtest::control;
using kvtest::SimRig;
using kvtest::WireEntry;

class TestLinkRecorder : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        if (!SimRig::simAvailable()) QSKIP("the simulated meter has not been built");
    }

    void seesTheFramesOnTheWire_data() {
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<int>("crcErrors");
        QTest::addColumn<int>("addressErrors");
        QTest::addColumn<int>("exceptions");
        const QStringList every4{"--fault-every", "4"};
        QTest::newRow("clean") << QStringList{} << 0 << 0 << 0;
        QTest::newRow("corrupt") << (QStringList{"--fault", "corrupt"} + every4) << 1 << 0 << 0;
        QTest::newRow("foreign") << (QStringList{"--fault", "foreign"} + every4) << 0 << 1 << 0;
        QTest::newRow("exception")
            << (QStringList{"--fault", "exception:2"} + every4) << 0 << 0 << 1;
    }
    // Every request the meter got is a Request record, in order and byte for
    // byte; everything it sent came to the recorder as a reply or a
    // time-out's partial bytes; the struck replies are counted as what they are.
    void seesTheFramesOnTheWire() {
        QFETCH(QStringList, simArgs);
        QFETCH(int, crcErrors);
        QFETCH(int, addressErrors);
        QFETCH(int, exceptions);
        SimRig rig;
        QVERIFY(rig.start(simArgs + QStringList{"--no-pacing"}));
        kv::LinkRecorder recorder(rig.clock);
        rig.form->link().setObserver(&recorder);
        QVERIFY(rig.goOnLine());
        QVERIFY(QTest::qWaitFor([&] { return recorder.ring().size() >= 40; }, kvtest::kPatienceMs));
        control<QPushButton>(*rig.form, "On_Line")->click();
        QVERIFY(!rig.form->isOnLine());
        rig.form->link().setObserver(nullptr);

        std::vector<QByteArray> wireRequests;
        QByteArray wireReplies;
        for (const WireEntry& e : rig.wire()) {
            if (e.fromTool()) wireRequests.push_back(e.bytes);
            if (e.toTool()) wireReplies += e.bytes;
        }
        std::vector<QByteArray> requests;
        QByteArray replies;
        const kv::FrameRing& ring = recorder.ring();
        for (std::uint64_t s = ring.beginSeq(); s < ring.endSeq(); ++s) {
            const FrameRecord& r = ring.bySeq(s);
            if (r.event == FrameEvent::Request) requests.push_back(r.bytes);
            if (r.event == FrameEvent::Reply || r.event == FrameEvent::TimeOut) replies += r.bytes;
            if (r.event != FrameEvent::Request) QVERIFY(r.responseUs >= 0);
        }
        QCOMPARE(requests, wireRequests);
        QCOMPARE(replies.toHex(' '), wireReplies.toHex(' '));

        int sent = 0, crc = 0, address = 0, exception = 0, good = 0;
        for (const kv::TransactionStats& t : recorder.statistics().transactions()) {
            sent += t.requests + t.retries;
            crc += t.crcErrors;
            address += t.addressErrors;
            exception += t.exceptions;
            good += t.goodReplies;
            QCOMPARE(t.giveUps, 0);
        }
        QCOMPARE(sent, int(wireRequests.size()));
        // Every fourth request is struck: the kinds that were not asked for stay at 0.
        QCOMPARE(crc > 0, crcErrors > 0);
        QCOMPARE(address > 0, addressErrors > 0);
        QCOMPARE(exception > 0, exceptions > 0);
        QCOMPARE(good + crc + address + exception, sent);
        QVERIFY(recorder.statistics().passes() == 0); // nobody told it of passes
    }

    // A silent meter: five time-outs and a give-up, counted for the read that
    // failed, and named so in the monitor's words.
    void silentMeterGivesUp() {
        SimRig rig;
        QVERIFY(rig.start({"--fault", "silence", "--no-pacing"}));
        kv::LinkRecorder recorder(rig.clock);
        rig.form->link().setObserver(&recorder);
        QVERIFY(rig.goOnLine());
        QVERIFY(QTest::qWaitFor([&] { return !rig.form->isOnLine(); }, kvtest::kPatienceMs));
        rig.form->link().setObserver(nullptr);
        QStringList meanings;
        const kv::FrameRing& ring = recorder.ring();
        for (std::uint64_t s = ring.beginSeq(); s < ring.endSeq(); ++s)
            meanings << kv::describeFrame(ring.bySeq(s), kv::ModbusLink::kAttempts);
        QCOMPARE(meanings.size(), 11);
        QCOMPARE(meanings.first(), QStringLiteral("read holding 4096 ×100"));
        QCOMPARE(meanings.at(9), QStringLiteral("time-out, attempt 5 of 5"));
        QCOMPARE(meanings.last(), QStringLiteral("give-up after 5 attempts"));
        const kv::TransactionStats& read1 = recorder.statistics().transactions().at(0);
        QCOMPARE(read1.name, QStringLiteral("read holding 4096 ×100"));
        QCOMPARE(read1.requests, 1);
        QCOMPARE(read1.retries, 4);
        QCOMPARE(read1.timeOuts, 5);
        QCOMPARE(read1.giveUps, 1);
        QCOMPARE(recorder.statistics().errorsInLastMinute(recorder.nowUs()), 6);
    }

    // A listener hears of a record once the ring holds it: the monitor reads
    // the ring when it hears, and would miss the newest frame otherwise. While
    // capture is paused it still hears, and the ring stays as it was.
    void listenersFindTheRecordInTheRing() {
        kvtest::VirtualClock virtualClock;
        kv::Clock& clock = virtualClock;
        kv::LinkRecorder recorder(clock, 3);
        const kv::FrameRing& ring = recorder.ring();
        QList<std::uint64_t> heardAt; // the ring's end when each record was heard
        QList<bool> newestInRing;
        recorder.addListener([&](const FrameRecord& r) {
            heardAt << ring.endSeq();
            newestInRing << (ring.size() > 0 && &ring.bySeq(ring.endSeq() - 1) == &r);
        });
        for (int i = 0; i < 5; ++i) { // past the ring's capacity
            recorder.requestSent(QByteArray(1, char(i)), 1, clock.now());
            virtualClock.advance(1);
        }
        recorder.gaveUp(clock.now());
        QCOMPARE(heardAt, (QList<std::uint64_t>{1, 2, 3, 4, 5, 6}));
        QCOMPARE(newestInRing, QList<bool>(6, true));
        recorder.setCapturePaused(true);
        recorder.replyReceived(QByteArray("late"), kv::ReplyCheck::Ok, clock.now());
        QCOMPARE(heardAt.size(), 7);
        QCOMPARE(heardAt.last(), std::uint64_t(6));
        QVERIFY(!newestInRing.last());
        QCOMPARE(ring.bySeq(ring.endSeq() - 1).event, FrameEvent::GiveUp);
    }
};

QTEST_MAIN(TestLinkRecorder)
#include "tst_link_recorder.moc"

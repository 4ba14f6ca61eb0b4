// The link's limits that a line's time-out and attempts give; a refusal told
// from silence.
#include "fake_serial_port.h"
#include "ports/line_session.h"

#include <QTest>

// Covers two pure pieces of the line session without opening a port: the conversion of line
// arguments into link limits, and the classification of what a timed-out attempt had received.
class TstLineSession : public QObject {
    Q_OBJECT
  private slots:
    void limitsOfTheLink_data() {
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<int>("attemptsGiven");
        QTest::addColumn<bool>("retryExceptions");
        QTest::addColumn<int>("maxPolls");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<bool>("exceptionIsFinal");
        // One poll stands for 10 ms of waiting, so 2000 ms gives 200 polls.
        QTest::newRow("the window's") << 2000 << 5 << false << 200 << 5 << true;
        QTest::newRow("100 ms, 2 attempts") << 100 << 2 << true << 10 << 2 << false;
        QTest::newRow("the shortest wait") << 10 << 5 << false << 1 << 5 << true;
        QTest::newRow("a minute") << 60000 << 5 << false << 6000 << 5 << true;
        // The division rounds down: 25 ms gives 2 polls, not 3.
        QTest::newRow("between two polls") << 25 << 5 << false << 2 << 5 << true;
    }
    void limitsOfTheLink() {
        QFETCH(int, timeoutMs);
        QFETCH(int, attemptsGiven);
        QFETCH(bool, retryExceptions);
        QFETCH(int, maxPolls);
        QFETCH(int, attempts);
        QFETCH(bool, exceptionIsFinal);
        kv::LineArgs line;
        line.timeoutMs = timeoutMs;
        line.attempts = attemptsGiven;
        line.retryExceptions = retryExceptions;
        const kv::ModbusLink::Limits l = kv::linkLimits(line);
        QCOMPARE(l.maxPolls, maxPolls);
        QCOMPARE(l.attempts, attempts);
        // The sense is inverted: asking for exceptions to be retried means that an exception is
        // not final.
        QCOMPARE(l.exceptionIsFinal, exceptionIsFinal);
        QCOMPARE(l.responseAllowanceUs, 0u);
    }

    // What an attempt received before its time ran out: only the meter asked
    // (address 15) can refuse; another slave's refusal leaves it silence.
    void refusalOnlyFromTheMeterAsked_data() {
        QTest::addColumn<QByteArray>("partial");
        QTest::addColumn<int>("code"); // -1: none
        // 0F is address 15, 83 is function 3 with the exception bit set, and 02 is the code
        // expected back.
        QTest::newRow("the meter asked") << kvtest::withCrc(kvtest::hex("0F 83 02")) << 2;
        QTest::newRow("another slave") << kvtest::withCrc(kvtest::hex("10 83 02")) << -1;
        // Same first three bytes as the accepted refusal, but zeros in place of the CRC, so the
        // frame must not count.
        QTest::newRow("noise") << kvtest::hex("0F 83 02 00 00") << -1;
    }
    void refusalOnlyFromTheMeterAsked() {
        QFETCH(QByteArray, partial);
        QFETCH(int, code);
        kv::LineSession session(kv::LineArgs{});
        // Called directly with the bytes received, so the outcome depends on them alone and not on
        // any timing.
        session.attemptTimedOut(partial, 1, {});
        // The -1 stands for an empty optional; the code, the text and the failure kind must all
        // agree on whether the meter refused.
        QCOMPARE(session.exceptionCode().value_or(-1), code);
        QCOMPARE(session.failureText("read").contains("refused"), code >= 0);
        QCOMPARE(session.failure() == kv::LineFailure::Refused, code >= 0);
    }
};

QTEST_GUILESS_MAIN(TstLineSession)
#include "tst_line_session.moc"

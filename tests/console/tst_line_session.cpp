// The link's limits that --timeout and --retries give; a refusal told from
// silence.
#include "console/line_session.h"
#include "fake_serial_port.h"

#include <QTest>

// Runs the options through the real command-line parser and then checks what the console derives
// from them, first the link's limits and then a session's verdict on a timed-out attempt. No port
// is opened: the session is handed the received bytes directly.
class TstLineSession : public QObject {
    Q_OBJECT
  private slots:
    // maxPolls is the timeout in steps of 10 ms, rounded down: 100 gives 10, 25 gives 2, and 10
    // gives the single poll of the shortest wait. A timeout alone leaves an exception final; the
    // row that also sets --retries expects it not to be.
    void limitsOfTheLink_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("maxPolls");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<bool>("exceptionIsFinal");
        QTest::newRow("the window's") << QStringList{} << 200 << 5 << true;
        QTest::newRow("100 ms, 2 attempts")
            << QStringList{"--timeout", "100", "--retries", "2"} << 10 << 2 << false;
        QTest::newRow("the shortest wait") << QStringList{"--timeout", "10"} << 1 << 5 << true;
        QTest::newRow("a minute") << QStringList{"--timeout", "60000"} << 6000 << 5 << true;
        QTest::newRow("between two polls") << QStringList{"--timeout", "25"} << 2 << 5 << true;
    }
    void limitsOfTheLink() {
        QFETCH(QStringList, options);
        QFETCH(int, maxPolls);
        QFETCH(int, attempts);
        QFETCH(bool, exceptionIsFinal);
        const auto parsed = kv::console::parseCommandLine(QStringList{"kv4870", "read"} + options);
        // The parser's result is optional, so this comes before args is dereferenced.
        QVERIFY(parsed.args);
        const kv::ModbusLink::Limits l = kv::console::linkLimits(parsed.args->line);
        QCOMPARE(l.maxPolls, maxPolls);
        QCOMPARE(l.attempts, attempts);
        QCOMPARE(l.exceptionIsFinal, exceptionIsFinal);
        QCOMPARE(l.responseAllowanceUs, 0u);
    }

    // What an attempt received before its time ran out: only the meter asked
    // (address 15) can refuse; another slave's refusal leaves it silence.
    void refusalOnlyFromTheMeterAsked_data() {
        QTest::addColumn<QByteArray>("partial");
        QTest::addColumn<int>("code"); // -1: none
        // 0x83 is function 3 with the top bit set, a Modbus exception reply, and 02 is its code.
        // The next row differs only in the address, the last one in ending with two bytes that are
        // no valid CRC.
        QTest::newRow("the meter asked") << kvtest::withCrc(kvtest::hex("0F 83 02")) << 2;
        QTest::newRow("another slave") << kvtest::withCrc(kvtest::hex("10 83 02")) << -1;
        QTest::newRow("noise") << kvtest::hex("0F 83 02 00 00") << -1;
    }
    void refusalOnlyFromTheMeterAsked() {
        QFETCH(QByteArray, partial);
        QFETCH(int, code);
        const auto parsed = kv::console::parseCommandLine({"kv4870", "read"});
        QVERIFY(parsed.args);
        kv::console::LineSession session(parsed.args->line);
        session.attemptTimedOut(partial, 1, {});
        QCOMPARE(session.exceptionCode().value_or(-1), code);
        // The message has to agree with the code: it says "refused" exactly when a code was found.
        QCOMPARE(session.failureText("read").contains("refused"), code >= 0);
    }
};

QTEST_GUILESS_MAIN(TstLineSession)
#include "tst_line_session.moc"

// Telling a refusal from silence: the exception reply in what an attempt
// received before its time ran out.
#include "console/line_session.h"
#include "fake_serial_port.h"

#include <QTest>

using kvtest::withCrc;

class TstLineSession : public QObject {
    Q_OBJECT
  private slots:
    void exceptionReply_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("code"); // -1: not an exception reply
        QTest::newRow("busy, read holding") << withCrc(QByteArray::fromHex("0F8306")) << 6;
        QTest::newRow("illegal address, write") << withCrc(QByteArray::fromHex("0F9002")) << 2;
        QTest::newRow("noise after it") << withCrc(QByteArray::fromHex("0F8404")) + "\x55\xAA" << 4;
        QTest::newRow("bad CRC") << QByteArray::fromHex("0F83060000") << -1;
        QTest::newRow("nothing came") << QByteArray() << -1;
        QTest::newRow("half a reply") << QByteArray::fromHex("0F0304") << -1;
        QTest::newRow("a normal reply's start") << withCrc(QByteArray::fromHex("0F0302")) << -1;
    }
    void exceptionReply() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, code);
        QCOMPARE(kv::console::exceptionReplyCode(bytes).value_or(-1), code);
    }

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
        QVERIFY(parsed.args);
        const kv::ModbusLink::Limits l = kv::console::linkLimits(parsed.args->line);
        QCOMPARE(l.maxPolls, maxPolls);
        QCOMPARE(l.attempts, attempts);
        QCOMPARE(l.exceptionIsFinal, exceptionIsFinal);
        QCOMPARE(l.responseAllowanceUs, 0u);
    }
};

QTEST_GUILESS_MAIN(TstLineSession)
#include "tst_line_session.moc"

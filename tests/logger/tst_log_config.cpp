// The logger's config reader: what it accepts, and that every refusal names
// the key and the file's line where it stands.
#include "../console/console_run.h"
#include "logger/log_config.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace kv::logger;

// readLogConfig yields either a config or an error with key, line and message, and most slots here
// feed it bytes from memory. Only checkConfigOpensNothing goes through the console program and
// real files.
class TstLogConfig : public QObject {
    Q_OBJECT
  private slots:
    void readsTheDocumentedExample();
    void refusesWithKeyAndLine_data();
    void refusesWithKeyAndLine();
    void spoolBoundInMegabytes_data();
    void spoolBoundInMegabytes();
    void durations_data();
    void durations();
    void checkConfigOpensNothing();
};

namespace {
const QByteArray kExample = R"([[line]]
port = "/dev/ttyUSB0"
baud = 19200
stop_bits = 1
  [[line.meter]]
  address = 15
  name = "feeder-1"
  period = "1s"
  [[line.meter]]
  address = 16
  period = "0s"
  quantities = ["kw_total", "kwh_plus"]

[[line]]
port = 4
baud = 9600
stop_bits = 2
timeout = "500ms"
retries = 3
  [[line.meter]]
  address = 15

[mqtt]
url = "mqtt://127.0.0.1:1883"
prefix = "site"
home_assistant = true
user = "logger"
password = "secret"

[prometheus]
listen = "127.0.0.1:9200"

[influxdb]
url = "http://127.0.0.1:8086"
database = "meters"

[spool]
path = "/tmp/spool"
max_mb = 3
)";
} // namespace

void TstLogConfig::readsTheDocumentedExample() {
    const ConfigResult r = readLogConfig(kExample);
    // Has to come before the dereference below: on a refusal it ends the test and prints the
    // reader's error.
    QVERIFY2(r.config, qPrintable(r.error.text()));
    const LogConfig& c = *r.config;
    QCOMPARE(c.lines.size(), 2);
    QCOMPARE(c.lines[0].device, QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(c.lines[0].meters.size(), 2);
    QCOMPARE(c.lines[0].meters[0].address, 15);
    QCOMPARE(c.lines[0].meters[0].name, QStringLiteral("feeder-1"));
    QCOMPARE(c.lines[0].meters[0].periodMs, 1000);
    // A meter's sourceLine is that of its [[line.meter]] header, not of its address key.
    QCOMPARE(c.lines[0].meters[0].sourceLine, 5);
    QCOMPARE(c.lines[0].meters[1].periodMs, 0);
    QCOMPARE(c.lines[0].meters[1].quantities,
             QStringList({QStringLiteral("kw_total"), QStringLiteral("kwh_plus")}));
    // A port given as a number fills portNumber and leaves device empty; a port given as text
    // fills device, as in the first line.
    QCOMPARE(c.lines[1].device, QString());
    QCOMPARE(c.lines[1].portNumber, 4);
    QCOMPARE(c.lines[1].label(), QStringLiteral("port 4"));
    QCOMPARE(c.lines[1].baud, 9600);
    QCOMPARE(c.lines[1].stopBits, 2);
    QCOMPARE(c.lines[1].timeoutMs, 500);
    // The retries value is the number of attempts itself, with no extra first try added. Giving it
    // also turns on retryExceptions, which stays off by default.
    QCOMPARE(c.lines[1].attempts, 3);
    QVERIFY(c.lines[1].retryExceptions);
    // Not given: the link's own 2 s and five attempts, an exception final at once.
    QCOMPARE(c.lines[0].timeoutMs, 2000);
    QCOMPARE(c.lines[0].attempts, 5);
    QVERIFY(!c.lines[0].retryExceptions);
    QVERIFY(c.mqtt);
    QCOMPARE(c.mqtt->prefix, QStringLiteral("site"));
    QVERIFY(c.mqtt->homeAssistant);
    QCOMPARE(c.mqtt->user, QStringLiteral("logger"));
    QVERIFY(c.prometheus);
    QCOMPARE(c.prometheus->host, QStringLiteral("127.0.0.1"));
    QCOMPARE(c.prometheus->port, 9200);
    QVERIFY(c.influxdb);
    QCOMPARE(c.influxdb->database, QStringLiteral("meters"));
    // A database name selects the older InfluxDB interface; org and bucket belong to v2.
    QVERIFY(!c.influxdb->v2());
    QVERIFY(!c.files);
    QCOMPARE(c.spool.path, QStringLiteral("/tmp/spool"));
    QCOMPARE(c.spool.maxBytes, 3LL * 1024 * 1024);
}

void TstLogConfig::refusesWithKeyAndLine_data() {
    QTest::addColumn<QByteArray>("toml");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("says");
    const QByteArray line = "[[line]]\nport = \"/dev/ttyUSB0\"\n";
    QTest::newRow("unknown key in a meter")
        << line + "  [[line.meter]]\n  address = 15\n  adress = 16\n"
        << "line[1].meter[1].adress" << 5 << "unknown key";
    QTest::newRow("unknown top-level table") << line + "  [[line.meter]]\n  address = 1\n[mqt]\n"
                                             << "mqt" << 5 << "unknown key";
    QTest::newRow("address 300") << line + "  [[line.meter]]\n  address = 300\n"
                                 << "line[1].meter[1].address" << 4 << "300 is out of range 1..247";
    QTest::newRow("address 0") << line + "  [[line.meter]]\n  address = 0\n"
                               << "line[1].meter[1].address" << 4 << "out of range";
    QTest::newRow("two meters at one address")
        << line + "  [[line.meter]]\n  address = 15\n  [[line.meter]]\n  address = 15\n"
        << "line[1].meter[2].address" << 5 << "already used";
    QTest::newRow("one address on two lines is fine, a port twice is not")
        << line + "  [[line.meter]]\n  address = 15\n" + line + "  [[line.meter]]\n  address = 15\n"
        << "line[2].port" << 5 << "already the port of the line at line 1";
    QTest::newRow("port number twice")
        << QByteArray("[[line]]\nport = 3\n  [[line.meter]]\n  address = 1\n"
                      "[[line]]\nport = 3\n  [[line.meter]]\n  address = 2\n")
        << "line[2].port" << 5 << "port 3";
    QTest::newRow("port number 17")
        << QByteArray("[[line]]\nport = 17\n  [[line.meter]]\n  address = 1\n") << "line[1].port"
        << 2 << "out of range 1..16";
    QTest::newRow("no port") << QByteArray(
                                    "[[line]]\nbaud = 9600\n  [[line.meter]]\n  address = 1\n")
                             << "line[1].port" << 1 << "is required";
    QTest::newRow("baud the meter cannot")
        << line + "baud = 38400\n  [[line.meter]]\n  address = 1\n"
        << "line[1].baud" << 3 << "9600 or 19200";
    QTest::newRow("stop bits 3") << line + "stop_bits = 3\n  [[line.meter]]\n  address = 1\n"
                                 << "line[1].stop_bits" << 3 << "out of range 1..2";
    // "2m" is a well-formed duration, so it is the 60 s limit of this key that refuses it.
    QTest::newRow("time-out past a minute")
        << line + "timeout = \"2m\"\n  [[line.meter]]\n  address = 1\n"
        << "line[1].timeout" << 3 << "\"10ms\" to \"60s\"";
    // A bare number is refused rather than read as milliseconds, so the unit is never left to
    // guesswork.
    QTest::newRow("time-out as a number")
        << line + "timeout = 2000\n  [[line.meter]]\n  address = 1\n"
        << "line[1].timeout" << 3 << "duration";
    QTest::newRow("retries 0") << line + "retries = 0\n  [[line.meter]]\n  address = 1\n"
                               << "line[1].retries" << 3 << "out of range 1..20";
    QTest::newRow("period without unit")
        << line + "  [[line.meter]]\n  address = 1\n  period = \"10\"\n"
        << "line[1].meter[1].period" << 5 << "duration";
    QTest::newRow("period as a number") << line + "  [[line.meter]]\n  address = 1\n  period = 1\n"
                                        << "line[1].meter[1].period" << 5 << "duration";
    QTest::newRow("a line without meters") << line << "line[1].meter" << 1 << "at least one";
    QTest::newRow("no line at all")
        << QByteArray("[spool]\npath = \"/tmp/x\"\n") << "line" << 0 << "at least one [[line]]";
    // Single brackets make one TOML table, which is refused even though its content would do for a
    // line.
    QTest::newRow("line as a table, not an array")
        << QByteArray("[line]\nport = 3\n") << "line" << 1 << "array of tables";
    QTest::newRow("address as text") << line + "  [[line.meter]]\n  address = \"15\"\n"
                                     << "line[1].meter[1].address" << 4 << "whole number";
    QTest::newRow("mqtt without url")
        << line + "  [[line.meter]]\n  address = 1\n[mqtt]\nprefix = \"x\"\n"
        << "mqtt.url" << 5 << "is required";
    QTest::newRow("mqtt url of another scheme")
        << line + "  [[line.meter]]\n  address = 1\n[mqtt]\nurl = \"http://127.0.0.1\"\n"
        << "mqtt.url" << 6 << "URL";
    QTest::newRow("prometheus listen without port")
        << line + "  [[line.meter]]\n  address = 1\n[prometheus]\nlisten = \"127.0.0.1\"\n"
        << "prometheus.listen" << 6 << "host:port";
    QTest::newRow("influxdb v2 without token")
        << line + "  [[line.meter]]\n  address = 1\n[influxdb]\nurl = \"http://127.0.0.1:8086\"\n"
                  "org = \"o\"\nbucket = \"b\"\n"
        << "influxdb.token" << 5 << "is required";
    // The whole table is at fault here, not one key in it, so the key path ends at the table's
    // name.
    QTest::newRow("influxdb with neither database nor bucket")
        << line + "  [[line.meter]]\n  address = 1\n[influxdb]\nurl = \"http://127.0.0.1:8086\"\n"
        << "influxdb" << 5 << "either database";
    QTest::newRow("spool bound of 0 MB")
        << line + "  [[line.meter]]\n  address = 1\n[spool]\nmax_mb = 0\n"
        << "spool.max_mb" << 6 << "out of range";
    QTest::newRow("spool bound under 0.01 MB")
        << line + "  [[line.meter]]\n  address = 1\n[spool]\nmax_mb = 0.005\n"
        << "spool.max_mb" << 6 << "out of range 0.01";
    // A quoted number stays text and isn't converted.
    QTest::newRow("spool bound as text")
        << line + "  [[line.meter]]\n  address = 1\n[spool]\nmax_mb = \"512\"\n"
        << "spool.max_mb" << 6 << "must be a number";
    QTest::newRow("files format unknown")
        << line +
               "  [[line.meter]]\n  address = 1\n[files]\ndirectory = \"/tmp\"\nformat = \"xml\"\n"
        << "files.format" << 7 << "csv";
    // A syntax error belongs to no key, so the key is empty while the line is still known. The
    // empty last column matches any message.
    QTest::newRow("TOML syntax error") << line + "  [[line.meter]]\n  address = = 1\n"
                                       << "" << 4 << "";
    // The explicit length of 18 counts the NUL: 8 + 1 + 8 + 1. Without it the array would end at
    // the NUL and the row would test a plain "[[line]]".
    QTest::newRow("a NUL byte") << QByteArray("[[line]]\0port = 1\n", 18) << "" << 0 << "NUL";
}

void TstLogConfig::refusesWithKeyAndLine() {
    QFETCH(QByteArray, toml);
    QFETCH(QString, key);
    QFETCH(int, line);
    QFETCH(QString, says);
    const ConfigResult r = readLogConfig(toml);
    QVERIFY2(!r.config, "accepted");
    QCOMPARE(r.error.key, key);
    QCOMPARE(r.error.line, line);
    QVERIFY2(r.error.message.contains(says), qPrintable(r.error.message));
    // Needed for rows whose expected text is empty, since contains() is true for an empty string
    // even on an empty message.
    QVERIFY(!r.error.message.isEmpty());
    if (line > 0) QVERIFY(r.error.text().startsWith(QStringLiteral("line %1: ").arg(line)));
}

void TstLogConfig::spoolBoundInMegabytes_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("bytes");
    QTest::newRow("whole") << QByteArray("512") << qint64(512) * 1024 * 1024;
    QTest::newRow("a fraction for a small device") << QByteArray("0.25") << qint64(256) * 1024;
    // 0.01 * 1048576 is 10485.76, and the fraction is dropped, not rounded up to 10486.
    QTest::newRow("the least") << QByteArray("0.01") << qint64(10485);
}

void TstLogConfig::spoolBoundInMegabytes() {
    QFETCH(QByteArray, value);
    QFETCH(qint64, bytes);
    // The value goes in without quotes, so TOML sees an integer for 512 and a float for 0.25; the
    // key takes both.
    const auto r = kv::logger::readLogConfig(
        "[[line]]\nport = 3\n  [[line.meter]]\n  address = 1\n[spool]\nmax_mb = " + value + "\n");
    QVERIFY2(r.config, qPrintable(r.error.message));
    QCOMPARE(r.config->spool.maxBytes, bytes);
}

// -1 marks a refused text. It can't be 0, because "0s" is a valid duration and means no pause.
void TstLogConfig::durations_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("ms");
    QTest::newRow("seconds") << "1s" << 1000;
    QTest::newRow("zero") << "0s" << 0;
    QTest::newRow("milliseconds") << "250ms" << 250;
    QTest::newRow("minutes") << "2m" << 120000;
    QTest::newRow("hours") << "1h" << 3600000;
    // The upper limit is inclusive: 24 * 3600000 = 86400000 ms passes and one hour more is
    // refused.
    QTest::newRow("a day is the most") << "24h" << 86400000;
    QTest::newRow("more than a day") << "25h" << -1;
    QTest::newRow("no unit") << "5" << -1;
    QTest::newRow("negative") << "-1s" << -1;
    QTest::newRow("fraction") << "1.5s" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TstLogConfig::durations() {
    QFETCH(QString, text);
    QFETCH(int, ms);
    const auto got = parseDuration(text);
    QCOMPARE(got.value_or(-1), ms);
}

// --check-config reads the file and says what it holds or why not, with exit
// code 0 or 2, and opens no port: the example's ports do not exist here.
void TstLogConfig::checkConfigOpensNothing() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile good(dir.filePath(QStringLiteral("good.toml")));
    QVERIFY(good.open(QIODevice::WriteOnly));
    good.write(kExample);
    // Closing flushes the buffered bytes to disk; the console run reads the file by its name and
    // could otherwise find it empty.
    good.close();
    const kvtest::ConsoleRun ok = kvtest::runConsole(
        {QStringLiteral("log"), QStringLiteral("--check-config"), good.fileName()});
    QCOMPARE(ok.exitCode, 0);
    // The summary adds up the meters of both lines, 2 + 1, and names just the outputs that have a
    // table. The example has no [files], so that sink isn't listed.
    QVERIFY2(ok.out.contains("2 line(s), 3 meter(s), outputs: mqtt, prometheus, influxdb"), ok.out);

    QFile bad(dir.filePath(QStringLiteral("bad.toml")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("[[line]]\nport = \"/dev/ttyUSB0\"\n  [[line.meter]]\n  address = 300\n");
    bad.close();
    const kvtest::ConsoleRun refused = kvtest::runConsole(
        {QStringLiteral("log"), QStringLiteral("--check-config"), bad.fileName()});
    QCOMPARE(refused.exitCode, 2);
    // The full error text is built as line, key path, then message, and it goes to the error
    // stream, while the summary of a good file goes to standard output.
    QVERIFY2(refused.err.contains("line 4: line[1].meter[1].address: 300 is out of range"),
             refused.err);

    // This file is never created. Failing to read a config gives the same exit code 2 as refusing
    // one, and the message has to name the path.
    const kvtest::ConsoleRun missing = kvtest::runConsole(
        {QStringLiteral("log"), QStringLiteral("--check-config"), dir.filePath("none.toml")});
    QCOMPARE(missing.exitCode, 2);
    QVERIFY2(missing.err.contains("none.toml"), missing.err);
}

QTEST_GUILESS_MAIN(TstLogConfig)
#include "tst_log_config.moc"

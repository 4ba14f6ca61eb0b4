// Device names that reach a meter behind an Ethernet gateway.
#include "modbus/network_address.h"

#include <QTest>

using Kind = kv::DeviceNameParse::Kind;
using Framing = kv::NetworkFraming;
// Both enums travel through QTest columns and need this at global scope; the short names Kind and
// Framing stand for the same types.
Q_DECLARE_METATYPE(kv::DeviceNameParse::Kind)
Q_DECLARE_METATYPE(kv::NetworkFraming)

class TestNetworkAddress : public QObject {
    Q_OBJECT
  private slots:
    void names_data();
    void names();
};

void TestNetworkAddress::names_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Framing>("framing");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("text"); // canonical form, or a part of the error
    // Rows for names that must parse. The last argument is the canonical text, with the scheme in
    // small letters and the port always written out.
    const auto net = [](const char* row, const char* name, Framing f, const char* host, int port,
                        const char* text) {
        QTest::newRow(row) << QString(name) << Kind::Network << f << QString(host) << port
                           << QString(text);
    };
    // Rows for names that must be refused. Framing, host and port are filled in only because each
    // column needs a value; names() does not compare them.
    const auto bad = [](const char* row, const char* name, const char* why) {
        QTest::newRow(row) << QString(name) << Kind::Invalid << Framing::ModbusTcp << QString() << 0
                           << QString(why);
    };
    net("modbus tcp", "tcp://10.0.0.7:502", Framing::ModbusTcp, "10.0.0.7", 502,
        "tcp://10.0.0.7:502");
    net("modbus tcp, default port", "tcp://gw.site.local", Framing::ModbusTcp, "gw.site.local", 502,
        "tcp://gw.site.local:502");
    net("rtu over tcp", "rtu+tcp://127.0.0.1:4001", Framing::RtuOverTcp, "127.0.0.1", 4001,
        "rtu+tcp://127.0.0.1:4001");
    net("scheme in capitals, blanks around", "  TCP://127.0.0.1:5020 ", Framing::ModbusTcp,
        "127.0.0.1", 5020, "tcp://127.0.0.1:5020");
    // The brackets belong to the text, not to the host: they are taken off when parsing and put
    // back in the canonical form.
    net("ipv6 in brackets", "tcp://[::1]:1502", Framing::ModbusTcp, "::1", 1502,
        "tcp://[::1]:1502");
    net("ipv6, default port", "tcp://[fe80::1]", Framing::ModbusTcp, "fe80::1", 502,
        "tcp://[fe80::1]:502");
    net("highest port", "rtu+tcp://h:65535", Framing::RtuOverTcp, "h", 65535, "rtu+tcp://h:65535");
    QTest::newRow("serial device") << QString("/dev/ttyUSB0") << Kind::Serial << Framing::ModbusTcp
                                   << QString() << 0 << QString();
    QTest::newRow("windows port") << QString("COM3") << Kind::Serial << Framing::ModbusTcp
                                  << QString() << 0 << QString();
    // An unknown scheme is no error here: whatever does not start with one of the two known
    // schemes counts as a serial device.
    QTest::newRow("udp is not a scheme of ours")
        << QString("udp://1.2.3.4:502") << Kind::Serial << Framing::ModbusTcp << QString() << 0
        << QString();
    bad("no host", "tcp://", "no host");
    bad("no host before the port", "tcp://:502", "no host");
    // 0 and 65536 lie just outside the range; the highest port, 65535, is accepted above.
    bad("port 0", "tcp://10.0.0.7:0", "1 to 65535");
    bad("port too big", "tcp://10.0.0.7:65536", "1 to 65535");
    bad("port not a number", "tcp://10.0.0.7:modbus", "1 to 65535");
    bad("empty port", "tcp://10.0.0.7:", "1 to 65535");
    // Number conversions commonly take a leading plus, so the sign has to be refused on its own
    // account.
    bad("signed port", "tcp://10.0.0.7:+502", "1 to 65535");
    bad("rtu over tcp needs a port", "rtu+tcp://10.0.0.7", "must be given");
    // Without brackets it cannot be told whether 502 is the port or the last group of the address.
    bad("bare ipv6", "tcp://::1:502", "brackets");
    bad("unclosed bracket", "tcp://[::1:502", "closing");
    // Everything after the colon is taken as the port, so a path makes it "502/x", which is no
    // number.
    bad("path after the port", "tcp://10.0.0.7:502/x", "1 to 65535");
    bad("user in the host", "tcp://me@10.0.0.7:502", "not a host name");
}

void TestNetworkAddress::names() {
    QFETCH(QString, name);
    QFETCH(Kind, kind);
    QFETCH(Framing, framing);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, text);
    const kv::DeviceNameParse p = kv::parseDeviceName(name);
    QCOMPARE(p.kind, kind);
    QCOMPARE(kv::isNetworkDeviceName(name), kind != Kind::Serial);
    switch (kind) {
    case Kind::Network:
        QCOMPARE(p.address.framing, framing);
        QCOMPARE(p.address.host, host);
        // The cast gives QCOMPARE the same type on both sides.
        QCOMPARE(int(p.address.port), port);
        QCOMPARE(kv::networkAddressText(p.address), text);
        // The canonical text reads back as the same address.
        QCOMPARE(kv::parseDeviceName(text).address, p.address);
        break;
    case Kind::Invalid:
        QVERIFY2(p.error.contains(text), qPrintable(p.error));
        // The message opens with the name as it was typed, less the blanks around it, so the
        // reader sees which name is meant.
        QVERIFY2(p.error.startsWith(name.trimmed()), qPrintable(p.error));
        break;
    // For a serial name the kind is all that is promised, so the remaining columns are not
    // compared.
    case Kind::Serial:
        break;
    }
}

QTEST_APPLESS_MAIN(TestNetworkAddress)
#include "tst_network_address.moc"

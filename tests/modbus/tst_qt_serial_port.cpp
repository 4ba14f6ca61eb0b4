#include "modbus/port_names.h"
#include "modbus/qt_serial_port.h"

#include <QTest>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A pseudo-terminal pair: the tool opens the slave, the test plays the meter on the master.
struct Pty {
    int master = -1;
    int slave = -1;
    QString path;
    Pty() {
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0)
            path = QString::fromLocal8Bit(name);
        termios t{};
        tcgetattr(master, &t);
        cfmakeraw(&t);
        tcsetattr(master, TCSANOW, &t);
    }
    ~Pty() {
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
    }
    QByteArray readMaster(int atLeast) {
        QByteArray got;
        for (int i = 0; i < 200 && got.size() < atLeast; ++i) {
            char buf[256];
            fd_set fds;
            FD_ZERO(&fds);
            FD_SET(master, &fds);
            timeval tv{0, 20000};
            if (select(master + 1, &fds, nullptr, nullptr, &tv) > 0) {
                const ssize_t n = ::read(master, buf, sizeof buf);
                if (n > 0) got.append(buf, int(n));
            }
        }
        return got;
    }
    termios slaveSettings() const {
        termios t{};
        tcgetattr(slave, &t);
        return t;
    }
};

} // namespace

class TestQtSerialPort : public QObject {
    Q_OBJECT
  private slots:
    void deviceNames_data();
    void deviceNames();
    void settingsStrings_data();
    void settingsStrings();
    void bytesBothWaysOverAPseudoTerminal();
    void missingDeviceSaysWhy();
};

void TestQtSerialPort::deviceNames_data() {
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("env");
    QTest::addColumn<QString>("device");
    QTest::newRow("default 3") << 3 << QString() << "/dev/ttyS2";
    QTest::newRow("default 16") << 16 << QString() << "/dev/ttyS15";
    QTest::newRow("named") << 3 << "/dev/serial/by-id/usb-FTDI-if00"
                           << "/dev/serial/by-id/usb-FTDI-if00";
}

void TestQtSerialPort::deviceNames() {
    QFETCH(int, port);
    QFETCH(QString, env);
    QFETCH(QString, device);
    const auto lookup = [&](const QString& key) {
        return key == QStringLiteral("KV4870_COM%1").arg(port) ? env : QString();
    };
    QCOMPARE(kv::portDeviceName(port, lookup), device);
}

void TestQtSerialPort::settingsStrings_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("stop");
    QTest::newRow("19200 1") << "19200,n,8,1" << true << 19200 << 1;
    QTest::newRow("9600 2") << "9600,n,8,2" << true << 9600 << 2;
    QTest::newRow("empty stop field") << "19200,n,8," << false << 0 << 0;
    QTest::newRow("garbage") << "fast" << false << 0 << 0;
}

void TestQtSerialPort::settingsStrings() {
    QFETCH(QString, text);
    QFETCH(bool, complete);
    const kv::LineSettings s = kv::parseLineSettings(text);
    QCOMPARE(s.complete, complete);
    if (complete) {
        QFETCH(int, baud);
        QFETCH(int, stop);
        QCOMPARE(s.baud, baud);
        QCOMPARE(s.stopBits, stop);
        QCOMPARE(s.parity, 'n');
        QCOMPARE(s.dataBits, 8);
    }
}

void TestQtSerialPort::bytesBothWaysOverAPseudoTerminal() {
    Pty pty;
    QVERIFY(!pty.path.isEmpty());
    qputenv("KV4870_COM7", pty.path.toLocal8Bit());
    kv::QtSerialPort port;
    port.setCommPort(7);
    port.setSettings("19200,n,8,"); // accepted while incomplete
    port.setSettings("19200,n,8,1");
    port.setInputLen(0);
    QVERIFY2(port.setPortOpen(true), qPrintable(port.openError()));
    QVERIFY(port.portOpen());
    termios t = pty.slaveSettings();
    QCOMPARE(cfgetospeed(&t), speed_t(B19200));
    QCOMPARE(t.c_cflag & CSTOPB, tcflag_t(0));
    QCOMPARE(t.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(t.c_cflag & PARENB, tcflag_t(0));

    // A frame out, byte for byte (0x0A, 0x0D, 0x11 and 0x13 must not be translated).
    const QByteArray frame = QByteArray::fromHex("0f0a0d111300ff");
    port.output(frame);
    QCOMPARE(pty.readMaster(frame.size()).toHex(), frame.toHex());

    // A reply with NUL bytes in.
    const QByteArray reply = QByteArray::fromHex("0f03040000424800000d0a");
    QCOMPARE(::write(pty.master, reply.constData(), reply.size()), ssize_t(reply.size()));
    QTRY_COMPARE(port.inBufferCount(), int(reply.size()));
    QCOMPARE(port.input().toHex(), reply.toHex());
    QCOMPARE(port.inBufferCount(), 0);

    // New settings apply to the open port at once.
    port.setSettings("9600,n,8,2");
    t = pty.slaveSettings();
    QCOMPARE(cfgetospeed(&t), speed_t(B9600));
    QCOMPARE(t.c_cflag & CSTOPB, tcflag_t(CSTOPB));

    // Waiting bytes can be thrown away.
    QCOMPARE(::write(pty.master, "abc", 3), ssize_t(3));
    QTRY_COMPARE(port.inBufferCount(), 3);
    port.clearInBuffer();
    QCOMPARE(port.inBufferCount(), 0);

    QVERIFY(port.setPortOpen(false));
    QVERIFY(!port.portOpen());
    QCOMPARE(port.inBufferCount(), 0); // a closed port counts nothing
    port.clearInBuffer();
}

void TestQtSerialPort::missingDeviceSaysWhy() {
    qputenv("KV4870_COM8", "/dev/kv4870-no-such-device");
    kv::QtSerialPort port;
    port.setCommPort(8);
    port.setSettings("19200,n,8,1");
    QVERIFY(!port.setPortOpen(true));
    QVERIFY(!port.portOpen());
    QVERIFY2(port.openError().contains("/dev/kv4870-no-such-device"), qPrintable(port.openError()));
    QVERIFY2(port.openError().contains("no such device"), qPrintable(port.openError()));
}

QTEST_GUILESS_MAIN(TestQtSerialPort)
#include "tst_qt_serial_port.moc"

// Which device a port number opens: command line, then KV4870_COM<n>, then the
// saved assignment, then the platform's own name; and the error text that
// names the device tried and where it came from.
#include "modbus/port_names.h"
#include "modbus/qt_serial_port.h"

#include <QTest>

// The test data table keeps its cells by meta type, so both enums are declared to it before
// addColumn and QFETCH name them.
Q_DECLARE_METATYPE(kv::PortSource)
Q_DECLARE_METATYPE(kv::PortPlatform)

class TestPortChoice : public QObject {
    Q_OBJECT
  private slots:
    void precedence_data();
    void precedence();
    void errorNamesTheDeviceAndItsSource();
};

void TestPortChoice::precedence_data() {
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("assignment");
    QTest::addColumn<kv::PortPlatform>("platform");
    QTest::addColumn<QString>("device");
    QTest::addColumn<kv::PortSource>("source");
    const auto unix = kv::PortPlatform::Unix;
    const auto win = kv::PortPlatform::Windows;
    const QString byId = "/dev/serial/by-id/usb-FTDI_FT232R_A10KXYZ-if00-port0";

    // Port numbers count from 1 but ttyS names count from 0, so port 3 gives /dev/ttyS2.
    QTest::newRow("nothing: ttyS") << 3 << ""
                                   << ""
                                   << "" << unix << "/dev/ttyS2" << kv::PortSource::PlatformDefault;
    QTest::newRow("nothing: port 1")
        << 1 << ""
        << ""
        << "" << unix << "/dev/ttyS0" << kv::PortSource::PlatformDefault;
    // Windows names carry the port number itself, without the shift by one: 16 gives COM16.
    QTest::newRow("nothing: COM") << 16 << ""
                                  << ""
                                  << "" << win << "COM16" << kv::PortSource::PlatformDefault;
    QTest::newRow("assignment") << 3 << ""
                                << "" << byId << unix << byId << kv::PortSource::Assignment;
    // The literal reads \\.\COM7 once its escapes are resolved. An assignment is handed on as it
    // is, so the port number 2 leaves no trace in the device.
    QTest::newRow("assignment on Windows")
        << 2 << ""
        << ""
        << "\\\\.\\COM7" << win << "\\\\.\\COM7" << kv::PortSource::Assignment;
    QTest::newRow("environment over assignment")
        << 3 << ""
        << "/dev/ttyUSB1" << byId << unix << "/dev/ttyUSB1" << kv::PortSource::Environment;
    QTest::newRow("environment on Windows") << 3 << ""
                                            << "COM9"
                                            << "" << win << "COM9" << kv::PortSource::Environment;
    QTest::newRow("command line over all")
        << 3 << "/dev/ttyUSB0"
        << "/dev/ttyUSB1" << byId << unix << "/dev/ttyUSB0" << kv::PortSource::CommandLine;
    // Two spaces trim down to nothing, so the choice moves on to the assignment and reports that
    // as its source.
    QTest::newRow("blank environment does not count")
        << 3 << ""
        << "  " << byId << unix << byId << kv::PortSource::Assignment;
    // The spaces have to be gone from the device that comes back, because the comparison is exact.
    QTest::newRow("spaces around a name")
        << 4 << " /dev/ttyACM0 "
        << ""
        << "" << unix << "/dev/ttyACM0" << kv::PortSource::CommandLine;
}

void TestPortChoice::precedence() {
    QFETCH(int, port);
    QFETCH(QString, commandLine);
    QFETCH(QString, environment);
    QFETCH(QString, assignment);
    QFETCH(kv::PortPlatform, platform);
    QFETCH(QString, device);
    QFETCH(kv::PortSource, source);
    kv::PortChoiceInputs in;
    in.commandLine = commandLine;
    in.environment = environment;
    in.assignment = assignment;
    in.platform = platform;
    // Device and source are compared as one value, so the right name from the wrong place fails
    // too. The parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(kv::choosePort(port, in), (kv::PortChoice{device, source}));
}

void TestPortChoice::errorNamesTheDeviceAndItsSource() {
    // The help text is built from a number and a choice alone; no port is opened for it. For an
    // environment choice it names the variable with the port's number in it.
    const QString help = kv::portChoiceHelp(5, {"/dev/ttyUSB3", kv::PortSource::Environment});
    QVERIFY2(help.contains("Port 5 is /dev/ttyUSB3 (from KV4870_COM5)"), qPrintable(help));
    QVERIFY2(help.contains("--port 5=DEVICE"), qPrintable(help));

    // The port opens what its chooser says, and its error box says so.
    kv::QtSerialPort port;
    // The chooser gets the number given to setCommPort, so 6 becomes /dev/kv4870-gone-6.
    port.setChooser([](int n) {
        return kv::PortChoice{QStringLiteral("/dev/kv4870-gone-%1").arg(n),
                              kv::PortSource::Assignment};
    });
    port.setCommPort(6);
    port.setSettings("19200,n,8,1");
    QVERIFY(!port.setPortOpen(true));
    // The choice is kept after a failed opening, so a caller can still tell which device was
    // tried.
    QCOMPARE(port.lastChoice().device, QStringLiteral("/dev/kv4870-gone-6"));
    const QString error = port.openError();
    QVERIFY2(error.contains("/dev/kv4870-gone-6: no such device"), qPrintable(error));
    QVERIFY2(error.contains("assigned under Port > Port devices"), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestPortChoice)
#include "tst_port_choice.moc"

// Port-number assignments kept in the user's settings (a test folder here),
// across a restart; the program's chooser over them; the --port values.
#include "ports/port_assignments.h"
#include "ports/port_devices.h"
#include "ports/port_options.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

// Exercises how a port number gets its device: assignments stored through QSettings, the chooser
// that ranks them against other sources, and the parser of --port values. The tests share one
// settings file in Qt's test folder, so initTestCase has to redirect QSettings before anything
// opens it. After that, init empties the file and the environment variable before each test, and
// no test depends on what an earlier one saved.
class TestPortAssignments : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void keptAcrossARestart();
    void aDeviceSitsBehindOneNumber();
    void chooserReadsTheSavedAssignment();
    void stableNames();
    void portOptions_data();
    void portOptions();
};

void TestPortAssignments::initTestCase() {
    // Test mode and both names decide which file a default-constructed QSettings opens, so they
    // are set before the first one exists; otherwise init would clear some other file.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName("Tarvix-test");
    QCoreApplication::setApplicationName("kv4870-setting-test");
}

void TestPortAssignments::init() {
    QSettings().clear();
    // The environment outranks a saved assignment, and the chooser test leaves this variable set.
    qunsetenv("KV4870_COM3");
}

void TestPortAssignments::keptAcrossARestart() {
    const QString byId = "/dev/serial/by-id/usb-FTDI_FT232R_A10KXYZ-if00-port0";
    {
        // The scope ends this QSettings, whose destructor writes pending changes, before the next
        // object is made.
        QSettings settings;
        QVERIFY2(settings.fileName().contains("/.qttest/"), qPrintable(settings.fileName()));
        kv::PortAssignments a(settings);
        QVERIFY(a.assign(3, byId));
        QVERIFY(a.assign(16, "/dev/ttyS4"));
        // Numbers run from 1 to 16, so 17 and 0 are refused, and so is a device name of blanks
        // only.
        QVERIFY(!a.assign(17, "/dev/ttyS5"));
        QVERIFY(!a.assign(0, "/dev/ttyS5"));
        QVERIFY(!a.assign(2, "  "));
    }
    // A new run reads its settings from the file again.
    QSettings settings;
    kv::PortAssignments a(settings);
    QCOMPARE(a.assigned(3), byId);
    QCOMPARE(a.assigned(16), QStringLiteral("/dev/ttyS4"));
    // Two entries, so the three refused calls stored nothing.
    QCOMPARE(a.all().size(), 2);
    QCOMPARE(a.portOf(byId), 3);
    a.unassign(16);
    // `settings` is still alive here; QSettings objects on one file in one process see each
    // other's changes at once.
    QSettings again;
    QVERIFY(kv::PortAssignments(again).assigned(16).isEmpty());
}

void TestPortAssignments::aDeviceSitsBehindOneNumber() {
    QSettings settings;
    kv::PortAssignments a(settings);
    QVERIFY(a.assign(3, "/dev/ttyUSB0"));
    QVERIFY(a.assign(5, "/dev/ttyUSB0"));
    // Assigning the device to 5 took it away from 3.
    QVERIFY(a.assigned(3).isEmpty());
    QCOMPARE(a.portOf("/dev/ttyUSB0"), 5);
    QVERIFY(a.assign(5, "/dev/ttyUSB1")); // another device takes the number over
    // 0 means that no number holds the device, which is unambiguous because 0 cannot be assigned.
    QCOMPARE(a.portOf("/dev/ttyUSB0"), 0);
}

void TestPortAssignments::chooserReadsTheSavedAssignment() {
    // The map stands for the command line and names number 4 only, so number 3 falls through to
    // the platform default.
    const kv::PortChooser chooser = kv::makePortChooser({{4, "/dev/ttyACM1"}});
    QCOMPARE(chooser(3), (kv::PortChoice{"/dev/ttyS2", kv::PortSource::PlatformDefault}));
    {
        QSettings settings;
        kv::PortAssignments(settings).assign(3, "/dev/serial/by-id/usb-x");
        kv::PortAssignments(settings).assign(4, "/dev/serial/by-id/usb-y");
    }
    // Saved after the chooser was made: it counts at the next opening.
    QCOMPARE(chooser(3), (kv::PortChoice{"/dev/serial/by-id/usb-x", kv::PortSource::Assignment}));
    qputenv("KV4870_COM3", "/tmp/kv4870-meter");
    QCOMPARE(chooser(3), (kv::PortChoice{"/tmp/kv4870-meter", kv::PortSource::Environment}));
    // Number 4 also has usb-y saved, and the command line wins over it.
    QCOMPARE(chooser(4), (kv::PortChoice{"/dev/ttyACM1", kv::PortSource::CommandLine}));
}

void TestPortAssignments::stableNames() {
    kv::PortDevice usb;
    usb.systemLocation = "/dev/ttyUSB1";
    usb.vendorId = 0x0403;
    usb.productId = 0x6001;
    const QMap<QString, QString> links{
        {"/dev/serial/by-id/usb-FTDI_FT232R_A10KXYZ-if00-port0", "/dev/ttyUSB1"},
        {"/dev/serial/by-id/usb-Prolific-if00-port0", "/dev/ttyUSB0"}};
    // The map runs from link to target, so the lookup goes by value and returns the key.
    usb.byIdPath = kv::byIdPathFor(usb.systemLocation, links);
    QCOMPARE(kv::stableName(usb),
             QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_A10KXYZ-if00-port0"));
    // Each id is padded to four hex digits: 0x0403 keeps its leading zero.
    QCOMPARE(kv::vidPidText(usb), QStringLiteral("0403:6001"));

    kv::PortDevice onboard;
    onboard.systemLocation = "/dev/ttyS0";
    onboard.byIdPath = kv::byIdPathFor(onboard.systemLocation, links);
    // No link points at ttyS0, so the system location itself is the stable name.
    QCOMPARE(kv::stableName(onboard), QStringLiteral("/dev/ttyS0"));
    QVERIFY(kv::vidPidText(onboard).isEmpty());
}

void TestPortAssignments::portOptions_data() {
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("devices"); // "n=device;..." or empty
    QTest::addColumn<QString>("error");   // a part of the error text
    QTest::newRow("none") << QStringList{} << ""
                          << "";
    QTest::newRow("one") << QStringList{"3=/dev/ttyUSB0"} << "3=/dev/ttyUSB0"
                         << "";
    QTest::newRow("two, the later wins")
        << QStringList{"3=/dev/ttyUSB0", "16=COM4", "3=/dev/ttyUSB1"} << "3=/dev/ttyUSB1;16=COM4"
        << "";
    // Only the first = separates number from device.
    QTest::newRow("by-id path with =")
        << QStringList{"1=/dev/serial/by-id/a=b"} << "1=/dev/serial/by-id/a=b"
        << "";
    QTest::newRow("number out of range") << QStringList{"17=/dev/ttyUSB0"} << ""
                                         << "1 to 16";
    QTest::newRow("no number") << QStringList{"/dev/ttyUSB0"} << ""
                               << "--port /dev/ttyUSB0";
    QTest::newRow("no device") << QStringList{"3="} << ""
                               << "the device is missing";
    QTest::newRow("not a number") << QStringList{"x=/dev/ttyUSB0"} << ""
                                  << "1 to 16";
}

void TestPortAssignments::portOptions() {
    QFETCH(QStringList, values);
    QFETCH(QString, devices);
    QFETCH(QString, error);
    const kv::PortOptions o = kv::parsePortOptions(values);
    // Rebuilt as "n=device" joined by semicolons; in the error rows the expected text is empty, so
    // a refused value must leave no device behind.
    QStringList got;
    for (auto it = o.devices.cbegin(); it != o.devices.cend(); ++it)
        got << QString::number(it.key()) + "=" + it.value();
    QCOMPARE(got.join(';'), devices);
    if (error.isEmpty())
        QVERIFY2(o.error.isEmpty(), qPrintable(o.error));
    else
        QVERIFY2(o.error.contains(error), qPrintable(o.error));
}

QTEST_GUILESS_MAIN(TestPortAssignments)
#include "tst_port_assignments.moc"

// Port > Port devices… over a fixed device list: what it shows, assigning
// and unassigning, the adapter found again under another ttyUSB number after
// a restart, and the list following devices that come and go.
#include "ports/port_assignments.h"
#include "ui/ports/port_device_model.h"
#include "ui/ports/port_devices_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>

namespace {

// The name by which the tests expect an assignment to be remembered. It carries the adapter's
// serial number and not its ttyUSB number, so it stays the same when the adapter is numbered
// differently.
const QString kFtdiById = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KXYZ-if00-port0";

// Only the system location varies, so two calls with different tty names describe one adapter that
// was numbered again.
kv::PortDevice ftdi(const QString& tty) {
    kv::PortDevice d;
    d.systemLocation = tty;
    d.description = "FT232R USB UART";
    d.manufacturer = "FTDI";
    d.serialNumber = "A10KXYZ";
    d.vendorId = 0x0403;
    d.productId = 0x6001;
    d.byIdPath = kFtdiById;
    return d;
}

// It has no by-id name, so an assignment to it is saved under its system location instead.
kv::PortDevice onboard() {
    kv::PortDevice d;
    d.systemLocation = "/dev/ttyS0";
    d.description = "16550A";
    return d;
}

QString cell(const kv::PortDeviceModel* m, int row, int column) {
    return m->index(row, column).data().toString();
}

// Gives -1 when no row has this location.
int rowOf(const kv::PortDeviceModel* m, const QString& location) {
    for (int r = 0; r < m->rowCount(); ++r)
        if (cell(m, r, kv::PortDeviceModel::Location) == location) return r;
    return -1;
}

// The dialog reads the device list through a lambda that holds this Rig's address, so a Rig must
// stay where it is while its dialog is open. Changing devices stands for plugging and unplugging,
// and shows at the dialog's next refresh. The dialog is declared last and so is destroyed before
// the list it reads.
struct Rig {
    std::vector<kv::PortDevice> devices{onboard(), ftdi("/dev/ttyUSB0")};
    std::unique_ptr<kv::PortDevicesDialog> dialog;
    void open() {
        dialog = std::make_unique<kv::PortDevicesDialog>([this] { return devices; },
                                                         kv::makePortChooser({}));
    }
    // Works through the widgets as a user would: row, port number, button. The port list starts at
    // 1, so port 5 is index 4. The location must be listed, as a missing one is not reported here.
    void assign(const QString& location, int port) {
        dialog->view()->selectRow(rowOf(dialog->model(), location));
        dialog->portList()->setCurrentIndex(port - 1);
        dialog->findChild<QPushButton*>("AssignButton")->click();
    }
};

} // namespace

// Each test drives a dialog over the Rig's made-up device list and checks the table, the sentence
// about the chosen port and the saved assignments. Assignments live in QSettings, so they outlast
// a dialog within one test, which is how a restart is played; init() clears them between tests.
class TestPortDevicesDialog : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void showsEveryDevice();
    void assignmentFollowsTheAdapterAcrossARestart();
    void unassignAndAbsentDevices();
    void followsDevicesThatComeAndGo();
    void networkAddressAssignedToANumber_data();
    void networkAddressAssignedToANumber();
};

void TestPortDevicesDialog::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    // These names decide which settings QSettings() opens. They must be set before the first use,
    // so that the clearing in init() empties the test's own settings and not those of the program.
    QCoreApplication::setOrganizationName("Tarvix-test");
    QCoreApplication::setApplicationName("kv4870-port-devices-test");
    // A variable left in the environment would win over defaults and assignments and change the
    // expected texts for ports 3 and 5.
    qunsetenv("KV4870_COM3");
    qunsetenv("KV4870_COM5");
}

// This also runs before each data row, so an address assigned to port 4 by one row cannot make a
// later refused row look assigned.
void TestPortDevicesDialog::init() {
    QSettings().clear();
}

void TestPortDevicesDialog::showsEveryDevice() {
    Rig rig;
    rig.open();
    const kv::PortDeviceModel* m = rig.dialog->model();
    QCOMPARE(m->rowCount(), 2);
    const int usb = rowOf(m, "/dev/ttyUSB0");
    QVERIFY(usb >= 0);
    QCOMPARE(cell(m, usb, kv::PortDeviceModel::Description), QStringLiteral("FT232R USB UART"));
    QCOMPARE(cell(m, usb, kv::PortDeviceModel::Manufacturer), QStringLiteral("FTDI"));
    QCOMPARE(cell(m, usb, kv::PortDeviceModel::Serial), QStringLiteral("A10KXYZ"));
    // Both numbers are shown as four hex digits with leading zeros kept: 0x0403 gives 0403.
    QCOMPARE(cell(m, usb, kv::PortDeviceModel::VidPid), QStringLiteral("0403:6001"));
    QCOMPARE(cell(m, usb, kv::PortDeviceModel::StableName), kFtdiById);
    QVERIFY(cell(m, usb, kv::PortDeviceModel::Port).isEmpty());
    QVERIFY(cell(m, rowOf(m, "/dev/ttyS0"), kv::PortDeviceModel::StableName).isEmpty());
    // What port 3 opens, and why.
    const auto* choice = rig.dialog->findChild<QLabel*>("PortChoiceText");
    // The default device counts from zero, so port 3 gives ttyS2.
    QCOMPARE(choice->text(), QStringLiteral("Port 3 opens /dev/ttyS2 (the default for port 3)."));
}

void TestPortDevicesDialog::assignmentFollowsTheAdapterAcrossARestart() {
    Rig rig;
    rig.open();
    rig.assign("/dev/ttyUSB0", 5);
    const kv::PortDeviceModel* m = rig.dialog->model();
    QCOMPARE(cell(m, rowOf(m, "/dev/ttyUSB0"), kv::PortDeviceModel::Port), QStringLiteral("5"));
    QCOMPARE(
        rig.dialog->findChild<QLabel*>("PortChoiceText")->text(),
        QStringLiteral("Port 5 opens %1 (assigned under Port > Port devices).").arg(kFtdiById));

    // The next run: the adapter came back as ttyUSB1, its by-id name is the same.
    rig.dialog.reset();
    // Only the saved settings carry over: the old dialog is gone and the list now has the same
    // adapter as ttyUSB1.
    rig.devices = {onboard(), ftdi("/dev/ttyUSB1")};
    rig.open();
    m = rig.dialog->model();
    QCOMPARE(m->rowCount(), 2);
    QCOMPARE(cell(m, rowOf(m, "/dev/ttyUSB1"), kv::PortDeviceModel::Port), QStringLiteral("5"));
    // A chooser made afresh reads the saved assignment too, so the dialog's table is not the only
    // place that knows it.
    QCOMPARE(kv::makePortChooser({})(5).device, kFtdiById);

    // The variable still wins over the assignment, and the dialog says so.
    qputenv("KV4870_COM5", "/dev/ttyACM0");
    // Setting a combo box to the index it already has sends no change signal. Going to port 4 and
    // then to port 5 makes sure the sentence is worked out again with the variable set.
    rig.dialog->portList()->setCurrentIndex(3);
    rig.dialog->portList()->setCurrentIndex(4);
    const QString text = rig.dialog->findChild<QLabel*>("PortChoiceText")->text();
    // Unset before the checks, because a failed check returns at once and would leave the variable
    // set for the tests that follow.
    qunsetenv("KV4870_COM5");
    QVERIFY2(text.startsWith("Port 5 opens /dev/ttyACM0 (from KV4870_COM5)."), qPrintable(text));
    QVERIFY2(text.contains(kFtdiById), qPrintable(text));
}

void TestPortDevicesDialog::unassignAndAbsentDevices() {
    Rig rig;
    rig.open();
    rig.assign("/dev/ttyUSB0", 3);
    // A second assignment, to show later that removing one leaves the other alone.
    rig.assign("/dev/ttyS0", 1);
    // The adapter is unplugged: its assignment stays, shown as not connected.
    rig.devices = {onboard()};
    rig.dialog->refresh();
    const kv::PortDeviceModel* m = rig.dialog->model();
    // The onboard port and the absent adapter, which keeps a row because it is still assigned.
    QCOMPARE(m->rowCount(), 2);
    int absent = -1;
    for (int r = 0; r < m->rowCount(); ++r)
        if (cell(m, r, kv::PortDeviceModel::StableName) == kFtdiById) absent = r;
    QVERIFY(absent >= 0);
    QCOMPARE(cell(m, absent, kv::PortDeviceModel::Description), QStringLiteral("(not connected)"));
    QCOMPARE(cell(m, absent, kv::PortDeviceModel::Port), QStringLiteral("3"));
    rig.dialog->view()->selectRow(absent);
    rig.dialog->findChild<QPushButton*>("UnassignButton")->click();
    // With neither a device nor an assignment behind it, the row goes, without another call to
    // refresh().
    QCOMPARE(m->rowCount(), 1);
    QSettings settings;
    QCOMPARE(kv::PortAssignments(settings).all(), (QMap<int, QString>{{1, "/dev/ttyS0"}}));
}

void TestPortDevicesDialog::followsDevicesThatComeAndGo() {
    Rig rig;
    rig.devices = {onboard()};
    rig.open();
    rig.dialog->setRefreshInterval(20);
    QCOMPARE(rig.dialog->model()->rowCount(), 1);
    rig.devices.push_back(ftdi("/dev/ttyUSB0")); // plugged in
    // Nothing calls refresh() here, so the new row can only come from the dialog's own repeated
    // look at the list.
    QTRY_COMPARE(rig.dialog->model()->rowCount(), 2);
    rig.devices = {ftdi("/dev/ttyUSB0")}; // the other one went
    QTRY_COMPARE(rig.dialog->model()->rowCount(), 1);
    QCOMPARE(cell(rig.dialog->model(), 0, kv::PortDeviceModel::Location),
             QStringLiteral("/dev/ttyUSB0"));
    // Closed, it stops looking; opened again, it shows what is there now.
    rig.dialog->show();
    rig.dialog->close();
    rig.devices.push_back(onboard());
    // Five refresh intervals of 20 ms, long enough for a dialog that was still looking to pick up
    // the second device.
    QTest::qWait(100);
    QCOMPARE(rig.dialog->model()->rowCount(), 1);
    rig.dialog->show();
    // Checked without waiting: showing the dialog has to refresh it at once.
    QCOMPARE(rig.dialog->model()->rowCount(), 2);
}

// The last column is a part of the sentence to look for. For refused input it is a piece of the
// reason given.
void TestPortDevicesDialog::networkAddressAssignedToANumber_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("assigned"); // empty: refused
    QTest::addColumn<QString>("shown");
    QTest::newRow("modbus tcp") << "tcp://127.0.0.1:5020"
                                << "tcp://127.0.0.1:5020"
                                << "Port 4 opens tcp://127.0.0.1:5020 (assigned under Port > "
                                   "Port devices).";
    // Spaces are trimmed, the scheme is put in lower case and the left-out port becomes 502, so
    // the saved form is complete.
    QTest::newRow("default port written out") << " TCP://10.0.0.7 "
                                              << "tcp://10.0.0.7:502"
                                              << "Port 4 opens tcp://10.0.0.7:502";
    QTest::newRow("rtu over tcp") << "rtu+tcp://10.0.0.8:4001"
                                  << "rtu+tcp://10.0.0.8:4001"
                                  << "Port 4 opens rtu+tcp://10.0.0.8:4001";
    QTest::newRow("no port on rtu over tcp")
        << "rtu+tcp://10.0.0.8" << QString() << "must be given";
    QTest::newRow("bad port") << "tcp://10.0.0.7:70000" << QString() << "1 to 65535";
    QTest::newRow("a device path") << "/dev/ttyUSB0" << QString() << "starts with tcp://";
}

void TestPortDevicesDialog::networkAddressAssignedToANumber() {
    QFETCH(QString, typed);
    QFETCH(QString, assigned);
    QFETCH(QString, shown);
    Rig rig;
    rig.open();
    rig.dialog->portList()->setCurrentIndex(3);
    rig.dialog->addressBox()->setText(typed);
    rig.dialog->findChild<QPushButton*>("AssignAddressButton")->click();
    QSettings settings;
    // A refused address leaves nothing saved, and the empty string from the data row stands for
    // that.
    QCOMPARE(kv::PortAssignments(settings).assigned(4), assigned);
    const QString text = rig.dialog->findChild<QLabel*>("PortChoiceText")->text();
    QVERIFY2(text.contains(shown), qPrintable(text));
    // The designed Com Port list picks it as any port: number 4 opens the address.
    if (assigned.isEmpty()) return;
    QCOMPARE(kv::makePortChooser({})(4).device, assigned);
    const kv::PortDeviceModel* m = rig.dialog->model();
    // The address is in no device list, yet being assigned gives it a row of its own, with the
    // address as its location.
    const int row = rowOf(m, assigned);
    QVERIFY(row >= 0);
    QVERIFY2(cell(m, row, kv::PortDeviceModel::Description).startsWith("(network address, "),
             qPrintable(cell(m, row, kv::PortDeviceModel::Description)));
    QCOMPARE(cell(m, row, kv::PortDeviceModel::Port), QStringLiteral("4"));
}

QTEST_MAIN(TestPortDevicesDialog)
#include "tst_port_devices_dialog.moc"

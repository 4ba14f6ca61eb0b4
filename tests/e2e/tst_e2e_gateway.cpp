// The window with port 4 assigned to a gateway's address (Port > Port
// devices), against the simulated meter behind a Modbus TCP or an RTU over
// TCP gateway: on line, the values shown, a load profile read and saved, also
// when the gateway resets the connection in the middle of the download.
#include "form_controls.h"
#include "modbus/modbus_link.h"
#include "patience.h"
#include "ports/port_assignments.h"
#include "recording_presenter.h"
#include "sim_process.h"
#include "sim_rig.h"
#include "ui/diagnostics/diagnostics_hub.h"
#include "ui/main_form.h"
#include "ui/ports/find_meter_dialog.h"
#include "wire_frames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using kvtest::control;

// Runs the tool's network port against a simulated meter process that listens as a Modbus TCP or
// RTU over TCP gateway. Two tests drive whole windows, with the gateway assigned to port 4 in the
// settings; the other two put a bare ModbusLink on the port so that single requests can be
// counted. Faults are injected through the simulator's control lines, and the outcome is read from
// three places: the window or link, the port's own counters, and the simulator's wire log. The
// simulator has to be started first, because its device name is what gets assigned or chosen.
class TestE2eGateway : public QObject {
    Q_OBJECT
  private slots:
    // A skip here skips the whole class, so no test has to check for the simulator itself.
    void initTestCase();
    void onLineAndDownload_data();
    void onLineAndDownload();
    void idleConnectionClosedThenReconnected_data();
    void idleConnectionClosedThenReconnected();
    void faultsOverModbusTcp_data();
    void faultsOverModbusTcp();
    void findMeterSearchesTheUnitIds();
};

void TestE2eGateway::initTestCase() {
    if (!kvtest::SimRig::simAvailable()) QSKIP("the simulated meter has not been built");
    QStandardPaths::setTestModeEnabled(true);
    // These two names select the store that a default-constructed QSettings opens. They must be
    // set before the tests call clear(), which then empties the test's own store and not that of
    // the installed tool.
    QCoreApplication::setOrganizationName("Tarvix-test");
    QCoreApplication::setApplicationName("kv4870-e2e-gateway-test");
    qunsetenv("KV4870_COM4");
}

void TestE2eGateway::onLineAndDownload_data() {
    QTest::addColumn<QString>("transport");
    QTest::addColumn<bool>("reset");
    QTest::newRow("modbus tcp") << "--tcp" << false;
    QTest::newRow("rtu over tcp") << "--rtu-tcp" << false;
    QTest::newRow("modbus tcp, reset in the middle of a reply") << "--tcp" << true;
    QTest::newRow("rtu over tcp, reset in the middle of a reply") << "--rtu-tcp" << true;
}

// Goes on line, waits for live values, downloads all 40 intervals and then counts the lines of the
// saved file. The reset rows break the connection on the way and must still end with the same
// complete file.
void TestE2eGateway::onLineAndDownload() {
    QFETCH(QString, transport);
    QFETCH(bool, reset);
    constexpr int kIntervals = 40;
    kvtest::SimProcess sim;
    QVERIFY(sim.startNetworkAsPort3(
        transport, {"--no-pacing", "--lp1-intervals", QString::number(kIntervals)}));
    // Done after the simulator has started, so that nothing set for port 3 up to then remains; the
    // window is to reach the gateway through the assignment of port 4.
    qunsetenv("KV4870_COM3");
    QSettings().clear();
    {
        // The inner scope destroys this object, which writes the assignment out, before the
        // chooser and the window are made.
        QSettings settings;
        QVERIFY(kv::PortAssignments(settings).assign(4, sim.device()));
    }

    kv::QtSerialPort port;
    port.setChooser(kv::makePortChooser({}));
    kv::SteadyClock clock;
    kv::QtEventPump pump;
    kvtest::RecordingPresenter messages;
    QTemporaryDir programDir;
    // The port, clock, pump, presenter and folder are declared before the window, and the hub
    // after it. Locals are destroyed in reverse order, so each outlives what was built on it.
    kv::MainForm f(kv::MainForm::Services{port, clock, pump, messages, {}, programDir.path()});
    kv::DiagnosticsHub hub(f);
    // The list counts from 0, so index 3 is port 4.
    control<QComboBox>(f, "Combo_CommPort")->setCurrentIndex(3);
    control<QPushButton>(f, "On_Line")->click();
    // Checked right after the click without waiting: going on line is complete when the click
    // returns.
    QVERIFY2(f.isOnLine(), qPrintable(messages.texts().join(' ')));
    QCOMPARE(port.deviceName(), sim.device());

    QTRY_COMPARE_WITH_TIMEOUT(control<QLineEdit>(f, "Text3")->text(),
                              QStringLiteral("KV4870SN00012345"), kvtest::kPatienceMs);
    // A box without a number reads as -1e300, so an empty or garbled voltage fails the range check
    // as well.
    const double volts = kvtest::number(control<QLineEdit>(f, "txt_V_N", 0));
    QVERIFY2(volts > 225 && volts < 235, qPrintable(control<QLineEdit>(f, "txt_V_N", 0)->text()));
    // The download range is entered only once the window shows all 40 intervals.
    QTRY_COMPARE_WITH_TIMEOUT(control<QLineEdit>(f, "Text_Valid_int_num", 0)->text(),
                              QString::number(kIntervals), kvtest::kPatienceMs);

    control<QComboBox>(f, "Combo_LP_Start_No")->setEditText(QStringLiteral("1"));
    control<QComboBox>(f, "Combo_LP_Stop_No")->setEditText(QString::number(kIntervals));
    control<QPushButton>(f, "Command8")->click();
    QVERIFY(f.download().state().LP_Download_Armed);
    if (reset) {
        // With 12 of the 40 intervals done, the reset falls inside the download: there is already
        // data to keep and there are still batches to fetch.
        QTRY_VERIFY_WITH_TIMEOUT(f.download().state().LP_Next_Interval >= 12, kvtest::kPatienceMs);
        QVERIFY(sim.control("once\nfault reset\n"));
    }
    // The flag stays set when the link is lost in mid-download, so a lost link runs into the
    // timeout here and cannot pass for a finished download.
    QTRY_VERIFY_WITH_TIMEOUT(!f.download().state().LP_Download_Armed, kvtest::kPatienceMs);
    // A reset costs one attempt, on a new connection: never the download.
    QVERIFY2(f.isOnLine(), qPrintable(messages.texts().join(' ')));
    QCOMPARE(control<QLineEdit>(f, "Text6")->text(),
             QStringLiteral("Last number of download interval : %1，and finish download！")
                 .arg(kIntervals));
    const QDir folder(programDir.filePath("LP Data"));
    const QStringList files = folder.entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QFile file(folder.filePath(files.front()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Two header lines and one line per interval, each ended by CR LF: 42 for 40 intervals. An
    // interval repeated or dropped after the reset would change the count.
    QCOMPARE(int(file.readAll().count("\r\n")), 2 + kIntervals);
    if (reset) {
        QVERIFY(port.networkPort());
        QVERIFY(port.networkPort()->reconnects() >= 1);
        QVERIFY2(port.networkPort()->lastError().contains("middle of a reply"),
                 qPrintable(port.networkPort()->lastError()));
        // The diagnostics window's message history has it too.
        bool logged = false;
        for (int i = 0; i < hub.history().size(); ++i)
            logged |= hub.history().at(i).kind == kv::MessageKind::Port &&
                      hub.history().at(i).text.contains("middle of a reply");
        QVERIFY(logged);
    }
}

void TestE2eGateway::idleConnectionClosedThenReconnected_data() {
    QTest::addColumn<QString>("transport");
    QTest::newRow("modbus tcp") << "--tcp";
    QTest::newRow("rtu over tcp") << "--rtu-tcp";
}

// Lets the gateway drop an idle connection between two reads. The second read must open a new
// connection and succeed with its first request.
void TestE2eGateway::idleConnectionClosedThenReconnected() {
    QFETCH(QString, transport);
    kvtest::SimProcess sim;
    QVERIFY(sim.startNetworkAsPort3(transport, {"--idle-close", "1"}));
    kv::QtSerialPort port;
    // Ignores the port number asked for, so no settings or environment are involved in this test.
    port.setChooser([&](int) { return kv::PortChoice{sim.device(), kv::PortSource::CommandLine}; });
    kv::SteadyClock clock;
    kv::QtEventPump pump;
    bool onLine = true;
    kv::ModbusLink link(port, clock, pump, onLine, {});
    QVERIFY(port.setPortOpen(true));
    const std::uint16_t address = 15;
    link.Modbus_Read(address, 3, 4129, 2);
    QVERIFY(link.Comm_OK);
    // Counts the tool's frames in the whole log, with each true adding 1, so the total covers both
    // reads.
    const auto requests = [&] {
        int n = 0;
        for (const kvtest::WireEntry& e : kvtest::readWireEntries(sim.wireLogPath()))
            n += e.fromTool();
        return n;
    };
    const auto noted = [&](const QString& text) {
        for (const kvtest::WireEntry& e : kvtest::readWireEntries(sim.wireLogPath()))
            if (e.note.contains(text)) return true;
        return false;
    };
    QVERIFY(QTest::qWaitFor([&] { return noted("idle for 1000 ms: connection closed"); },
                            kvtest::kPatienceMs));
    // The simulator's note only tells that its end has closed. This second wait runs the event
    // loop until the port has noticed too; otherwise the next read could still start on the dead
    // connection.
    QVERIFY(QTest::qWaitFor(
        [&] { return port.networkPort()->lastError().contains("closed the connection"); },
        kvtest::kPatienceMs));
    const std::optional<QByteArray> data = link.Modbus_Read(address, 3, 4129, 2);
    QVERIFY(link.Comm_OK);
    // Two registers of two bytes each.
    QCOMPARE(data.value_or(QByteArray()).size(), 4);
    QCOMPARE(requests(), 2); // no attempt lost to the closed connection
    QCOMPARE(port.networkPort()->reconnects(), 1);
}

void TestE2eGateway::faultsOverModbusTcp_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("stale");      // replies dropped as not the request's
    QTest::addColumn<int>("reconnects"); // new connections the port made
    QTest::addColumn<int>("requests");
    // The first request gets no answer and the second does: two requests, nothing to drop, and the
    // connection is kept.
    QTest::newRow("silence") << "silence" << 0 << 0 << 2;
    // The wrong unit id makes the reply stale, so it is dropped and counted, and the request is
    // sent again on the same connection.
    QTest::newRow("reply from the next unit id") << "foreign" << 1 << 0 << 2;
    // Attempt 1 runs out at 2 s; its reply comes a second into attempt 2,
    // whose request the meter did not hear while it was answering (half
    // duplex behind the gateway): attempt 3 gets the reply. A second of room
    // either way, so a loaded machine's late wake-up changes nothing.
    QTest::newRow("late by 3 s") << "late 3000" << 1 << 0 << 3;
    // Unlike silence, a partial reply costs the connection: the second request goes out on a new
    // one.
    QTest::newRow("half a reply") << "truncate" << 0 << 1 << 2;
    // An exception reply belongs to the request, so it does not count as stale, but it still leads
    // to a second attempt.
    QTest::newRow("exception") << "exception 6" << 0 << 0 << 2;
    QTest::newRow("reset") << "reset" << 0 << 1 << 2;
}

// Arms one fault, makes one read that must succeed in spite of it, and compares what the recovery
// cost with the row's numbers.
void TestE2eGateway::faultsOverModbusTcp() {
    QFETCH(QString, fault);
    QFETCH(int, stale);
    QFETCH(int, reconnects);
    QFETCH(int, requests);
    kvtest::SimProcess sim;
    QVERIFY(sim.startNetworkAsPort3("--tcp", {}));
    kv::QtSerialPort port;
    port.setChooser([&](int) { return kv::PortChoice{sim.device(), kv::PortSource::CommandLine}; });
    kv::SteadyClock clock;
    kv::QtEventPump pump;
    bool onLine = true;
    kv::ModbusLink link(port, clock, pump, onLine, {});
    QVERIFY(port.setPortOpen(true));
    const QString line = "fault " + fault;
    QVERIFY(sim.control(("once\n" + line + "\n").toLatin1()));
    // Control lines reach the simulator asynchronously. Without waiting for its note, the read
    // could be answered before the fault is armed and would then need only one request.
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (const kvtest::WireEntry& e : kvtest::readWireEntries(sim.wireLogPath()))
                if (e.note == "control: " + line) return true;
            return false;
        },
        kvtest::kPatienceMs));
    const std::uint16_t address = 15;
    const std::optional<QByteArray> data = link.Modbus_Read(address, 3, 4129, 2);
    QVERIFY(link.Comm_OK);
    QCOMPARE(data.value_or(QByteArray()).size(), 4);
    int sent = 0;
    for (const kvtest::WireEntry& e : kvtest::readWireEntries(sim.wireLogPath()))
        sent += e.fromTool();
    QCOMPARE(sent, requests);
    QCOMPARE(port.networkPort()->staleReplies(), stale);
    QCOMPARE(port.networkPort()->reconnects(), reconnects);
}

// Searches unit ids 14 to 16 behind the gateway for a meter at 15, and checks that the
// line-setting boxes follow the selected port.
void TestE2eGateway::findMeterSearchesTheUnitIds() {
    kvtest::SimProcess sim;
    QVERIFY(sim.startNetworkAsPort3("--tcp", {"--address", "15"}));
    qunsetenv("KV4870_COM3");
    QSettings().clear();
    {
        QSettings settings;
        QVERIFY(kv::PortAssignments(settings).assign(4, sim.device()));
    }
    kv::QtSerialPort port;
    port.setChooser(kv::makePortChooser({}));
    kv::SteadyClock clock;
    kv::QtEventPump pump;
    kvtest::RecordingPresenter messages;
    QTemporaryDir programDir;
    kv::MainForm f(kv::MainForm::Services{port, clock, pump, messages, {}, programDir.path()});
    kv::FindMeterDialog dialog(f);
    dialog.show();
    // True only when all four boxes are enabled. Its negation would be satisfied by a single
    // greyed box, which is why the four are checked one by one for port 4.
    const auto lineBoxesEnabled = [&] {
        return dialog.baudBox(9600)->isEnabled() && dialog.baudBox(19200)->isEnabled() &&
               dialog.stopBitsBox(1)->isEnabled() && dialog.stopBitsBox(2)->isEnabled();
    };
    dialog.portList()->setCurrentIndex(2); // port 3: a serial device
    QVERIFY(lineBoxesEnabled());
    dialog.portList()->setCurrentIndex(3); // port 4: the gateway
    QVERIFY(!dialog.baudBox(9600)->isEnabled());
    QVERIFY(!dialog.baudBox(19200)->isEnabled());
    QVERIFY(!dialog.stopBitsBox(1)->isEnabled());
    QVERIFY(!dialog.stopBitsBox(2)->isEnabled());
    // Line settings unticked do not stop a search that has none to try.
    dialog.baudBox(9600)->setChecked(false);
    dialog.baudBox(19200)->setChecked(false);
    // The meter sits in the middle of the range, so the search has to get past an id that does not
    // answer and carry on after the hit.
    dialog.firstAddressBox()->setValue(14);
    dialog.lastAddressBox()->setValue(16);
    dialog.findChild<QPushButton*>("StartButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.lastReport().has_value(), kvtest::kPatienceMs);
    const kv::ScanReport& r = *dialog.lastReport();
    QCOMPARE(r.end, kv::ScanEnd::Finished);
    // Two baud rates and two stop-bit settings would make 12 probes of these three addresses on a
    // serial line.
    QCOMPARE(r.probes, std::size_t(3)); // each unit id once, whatever is ticked
    QCOMPARE(r.hits.size(), std::size_t(1));
    QCOMPARE(r.hits[0].at.address, 15);
    QCOMPARE(r.hits[0].serial, QStringLiteral("KV4870SN00012345"));
    // Also shows that starting with both baud rates unticked brought up no message.
    QVERIFY2(messages.shown.empty(), qPrintable(messages.texts().join(' ')));
    QVERIFY(!lineBoxesEnabled()); // still greyed once the search is over
}

QTEST_MAIN(TestE2eGateway)
#include "tst_e2e_gateway.moc"

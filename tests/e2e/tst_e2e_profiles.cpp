// Settings profiles over the simulated meter: saved from one meter, applied
// to a second one with other settings through the window's own commands.
#include "commissioning/profile_file.h"
#include "recording_presenter.h"
#include "settings/setting_values.h"
#include "sim_process.h"
#include "ui/commissioning/profile_applier.h"
#include "ui/commissioning/profile_apply_window.h"
#include "ui/commissioning/profile_menu.h"
#include "ui/commissioning/profile_session.h"
#include "ui/commissioning/profile_table_model.h"
#include "ui/lockable_combo_box.h"
#include "ui/main_window.h"
#include "wire_frames.h"

#include "modbus/qt_serial_port.h"
#include "modbus/qt_timing.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using kv::ProfileTableModel;
using kv::SettingId;
using kvtest::WireEntry;

namespace {

// The whole window (menus included) over the real serial port to a simulated meter.
struct WindowRig {
    kvtest::SimProcess sim;
    kv::QtSerialPort port;
    kv::SteadyClock clock;
    kv::QtEventPump pump;
    kvtest::RecordingPresenter messages;
    std::unique_ptr<kv::MainWindow> window;

    bool start(const QStringList& simArgs) {
        if (!sim.startAsPort3(QStringList{QStringLiteral("--no-pacing")} + simArgs)) return false;
        window =
            std::make_unique<kv::MainWindow>(kv::MainForm::Services{port, clock, pump, messages});
        return true;
    }
    kv::MainForm& form() { return window->form(); }
    kv::ProfileSession& session() { return *window->findChild<kv::ProfileSession*>(); }
    // The tool's own line settings, before going on line.
    void lineTo(int address, int baudIndex, int stopIndex) {
        form().Combo_Modbus_add_sel->setCurrentIndex(address - 1);
        form().Combo_BaudRate_Sel->setCurrentIndex(baudIndex);
        form().Combo_StopBit->setCurrentIndex(stopIndex);
    }
    bool onLineWithSettings() {
        form().On_Line->click();
        return QTest::qWaitFor([&] { return session().meterSettings().has_value(); }, 20000);
    }
    kv::ProfileApplyWindow& applyWindow() {
        window->findChild<QAction*>(QStringLiteral("actionApplyProfile"))->trigger();
        return *window->findChild<kv::ProfileApplyWindow*>(QStringLiteral("ProfileApplyWindow"));
    }
    std::vector<WireEntry> wire() const { return kvtest::readWireEntries(sim.wireLogPath()); }
};

struct Write {
    int slave;
    int start;
};

// The function-16 requests the tool sent, in order.
std::vector<Write> writesOnWire(const std::vector<WireEntry>& wire) {
    std::vector<Write> out;
    for (const WireEntry& e : wire)
        if (e.fromTool() && e.bytes.size() > 6 && std::uint8_t(e.bytes[1]) == 16)
            out.push_back({std::uint8_t(e.bytes[0]),
                           std::uint8_t(e.bytes[2]) << 8 | std::uint8_t(e.bytes[3])});
    return out;
}

// The data of the last good reply to the read (function, start, count).
QByteArray lastReplyData(const std::vector<WireEntry>& wire, int function, int start, int count) {
    QByteArray data;
    for (std::size_t i = 0; i + 1 < wire.size(); ++i) {
        const kvtest::ReadRequest r = kvtest::readRequestOf(wire[i].bytes);
        if (!wire[i].fromTool() || r.functionCode != function || r.start != start ||
            r.quantity != count)
            continue;
        const WireEntry& reply = wire[i + 1];
        if (reply.toTool() && reply.bytes.size() == 5 + 2 * count)
            data = reply.bytes.mid(3, 2 * count);
    }
    return data;
}

// A read's registers as 16-bit values, with the meter's clock (4131..4137)
// taken out: it runs on its own.
std::vector<int> settingRegisters(const QByteArray& data, int start) {
    std::vector<int> out;
    for (int i = 0; 2 * i + 1 < data.size(); ++i) {
        const int reg = start + i;
        const bool clock = reg >= 4131 && reg <= 4137;
        out.push_back(clock ? -1 : std::uint8_t(data[2 * i]) << 8 | std::uint8_t(data[2 * i + 1]));
    }
    return out;
}

const QStringList kFirstMeter{"--ct-ratio",       "200",
                              "--pt-ratio",       "25",
                              "--pt-ratio2",      "3.4545455",
                              "--wiring-setting", "5",
                              "--scroll-time",    "9",
                              "--lp1-setup",      "6,5,1,2,3,4,5,6,7,8,9,10,11,12",
                              "--lp2-setup",      "4,30,7,9,11,12,1,2,3,4"};

} // namespace

class TestE2eProfiles : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void savedProfileMakesTheSecondMeterEqualTheFirst();
    void refusedAndUnconfirmedRowsSaySo();

  private:
    QString saveFirstMeter();
    QTemporaryDir dir_;
};

void TestE2eProfiles::initTestCase() {
    QStandardPaths::setTestModeEnabled(true); // the last-file setting stays out of the user's
}

void TestE2eProfiles::init() {
    if (kvtest::SimProcess::binary().isEmpty() || !QFileInfo::exists(kvtest::SimProcess::binary()))
        QSKIP("the simulated meter has not been built");
}

QString TestE2eProfiles::saveFirstMeter() {
    WindowRig a;
    if (!a.start(kFirstMeter) || !a.onLineWithSettings()) return {};
    const QString path = dir_.filePath(QStringLiteral("first.json"));
    if (!kv::saveMeterProfile(a.session(), a.window.get(), path)) return {};
    return path;
}

void TestE2eProfiles::savedProfileMakesTheSecondMeterEqualTheFirst() {
    const QString path = saveFirstMeter();
    QVERIFY(!path.isEmpty());
    const kv::ProfileReadResult saved = kv::readProfileFile(path);
    QVERIFY2(saved.profile, qPrintable(saved.error.text()));
    QCOMPARE(saved.profile->settings.ctRatio, std::uint16_t(200));
    QCOMPARE(saved.profile->settings.lpGroups[1].interval, std::uint16_t(30));
    QCOMPARE(saved.profile->meterSerial, QStringLiteral("KV4870SN00012345"));
    QCOMPARE(saved.profile->toolVersion, QStringLiteral(KV_VERSION));

    // The first meter's registers, read by a second run of it for comparison.
    std::vector<std::vector<int>> expected;
    {
        WindowRig again;
        QVERIFY(again.start(kFirstMeter));
        QVERIFY(again.onLineWithSettings());
        const auto w = again.wire();
        expected = {settingRegisters(lastReplyData(w, 3, 4096, 100), 4096),
                    settingRegisters(lastReplyData(w, 3, 4196, 50), 4196),
                    settingRegisters(lastReplyData(w, 3, 17554, 2), 17554)};
    }
    QCOMPARE(expected[0].size(), std::size_t(100));
    QCOMPARE(expected[1].size(), std::size_t(50));
    QCOMPARE(expected[2].size(), std::size_t(2));

    WindowRig b;
    QVERIFY(b.start({"--address", "20", "--baud", "9600", "--stop-bits", "2", "--ct-ratio", "5",
                     "--pt-ratio", "10", "--scroll-time", "3", "--display-items",
                     "3,4,101,102,104,105,106,107,109,110,111,116,120,124,128,136", "--lp1-setup",
                     "8,15,1,2,3,4,5,6,7,8,9,10,11,12"}));
    b.lineTo(20, 0, 1);
    QVERIFY(b.onLineWithSettings());
    b.messages.answer = true; // the apply question and the load-profile delete question
    kv::ProfileApplyWindow& w = b.applyWindow();
    QVERIFY(w.openFile(path));
    std::vector<kv::SettingRef> ticked = w.model().checkedRefs();
    // Only the differing rows start ticked.
    QCOMPARE(int(ticked.size()), 3 + 5 + 2 + 3); // line, CT PT PT2 scroll wiring, 2 displays, 3 LP
    const std::size_t firstWrite = writesOnWire(b.wire()).size();
    QCOMPARE(firstWrite, std::size_t(0));
    w.applyButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.applier() && w.applier()->finished(), 30000);
    for (const kv::SettingDiff& row : w.model().rows())
        if (std::find(ticked.begin(), ticked.end(), row.ref) != ticked.end())
            QVERIFY2(w.model().outcome(row.ref) == ProfileTableModel::Outcome::Applied,
                     qPrintable(row.label + ": " + w.model().resultText(row.ref)));
    // The designed warning still came before the data counter changed.
    QVERIFY(b.messages.texts().contains(kv::kDeleteLoadProfileQuestion));
    QCOMPARE(b.form().Meter_Address, std::uint16_t(15));

    // The order on the wire: the pass's own dispatch order, one display
    // position per pass, and the line settings last, after a read-back.
    const std::vector<WireEntry> wire = b.wire();
    const std::vector<Write> writes = writesOnWire(wire);
    QStringList order;
    for (const Write& x : writes)
        order << QStringLiteral("%1@%2").arg(x.start).arg(x.slave);
    QCOMPARE(order,
             (QStringList{"4130@20", "4129@20", "4176@20", "4182@20", "4148@20", "4163@20",
                          "4100@20", "17554@20", "4193@20", "4096@20", "4097@15", "4098@15"}));
    // Between the last other write and the address write, a whole pass read the meter back.
    qsizetype lastOther = -1, addressWrite = -1, readBack = -1;
    for (std::size_t i = 0; i < wire.size(); ++i) {
        const auto& e = wire[i];
        if (!e.fromTool()) continue;
        if (e.bytes.size() > 6 && std::uint8_t(e.bytes[1]) == 16) {
            const int start = std::uint8_t(e.bytes[2]) << 8 | std::uint8_t(e.bytes[3]);
            if (start == 4193) lastOther = qsizetype(i);
            if (start == 4096) addressWrite = qsizetype(i);
        }
        const kvtest::ReadRequest r = kvtest::readRequestOf(e.bytes);
        if (lastOther >= 0 && addressWrite < 0 && r.functionCode == 3 && r.start == 17554)
            readBack = qsizetype(i);
    }
    QVERIFY(lastOther >= 0 && readBack > lastOther && addressWrite > readBack);

    // The second meter's setting registers now equal the first's.
    QTRY_VERIFY_WITH_TIMEOUT(lastReplyData(b.wire(), 3, 4096, 100).size() == 200, 5000);
    const auto now = b.wire();
    QCOMPARE(settingRegisters(lastReplyData(now, 3, 4096, 100), 4096), expected[0]);
    QCOMPARE(settingRegisters(lastReplyData(now, 3, 4196, 50), 4196), expected[1]);
    QCOMPARE(settingRegisters(lastReplyData(now, 3, 17554, 2), 17554), expected[2]);
    QCOMPARE(*b.session().meterSettings(), saved.profile->settings);
}

void TestE2eProfiles::refusedAndUnconfirmedRowsSaySo() {
    const QString path = saveFirstMeter();
    QVERIFY(!path.isEmpty());
    WindowRig b;
    // The scroll time is locked in this meter; group 1 would lose its data.
    QVERIFY(b.start({"--ct-ratio", "5", "--scroll-time", "3", "--ignore-writes", "4176",
                     "--lp1-setup", "8,15,1,2,3,4,5,6,7,8,9,10,11,12"}));
    QVERIFY(b.onLineWithSettings());
    b.messages.onShow = [&b] {
        b.messages.answer = b.messages.shown.back().text != kv::kDeleteLoadProfileQuestion;
    };
    kv::ProfileApplyWindow& w = b.applyWindow();
    QVERIFY(w.openFile(path));
    w.applyButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.applier() && w.applier()->finished(), 30000);

    const auto outcome = [&](SettingId id, int index = 0) {
        return w.model().outcome({id, index});
    };
    QCOMPARE(outcome(SettingId::CtRatio), ProfileTableModel::Outcome::Applied);
    QCOMPARE(outcome(SettingId::LpInterval, 1), ProfileTableModel::Outcome::Applied);
    QCOMPARE(outcome(SettingId::LpDataCounter, 0), ProfileTableModel::Outcome::Refused);
    QCOMPARE(outcome(SettingId::LpInterval, 0), ProfileTableModel::Outcome::Refused);
    QVERIFY2(w.model().resultText({SettingId::LpDataCounter, 0}).contains("answered NO"),
             qPrintable(w.model().resultText({SettingId::LpDataCounter, 0})));
    QCOMPARE(outcome(SettingId::ScrollTime), ProfileTableModel::Outcome::NotConfirmed);
    QCOMPARE(w.model().resultText({SettingId::ScrollTime, 0}),
             QStringLiteral("not confirmed: the meter reads back 3"));
    QVERIFY(w.progressText().startsWith(QStringLiteral("Done:")));
    // Nothing went to group 1's block.
    for (const Write& x : writesOnWire(b.wire()))
        QVERIFY(x.start != 4148);
}

QTEST_MAIN(TestE2eProfiles)
#include "tst_e2e_profiles.moc"

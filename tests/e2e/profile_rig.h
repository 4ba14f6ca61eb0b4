#pragma once

// The whole window over the real serial port to a simulated meter, for the
// settings-profile tests, and readers of what the wire log shows.
#include "commissioning/profile_file.h"
#include "form_controls.h"
#include "modbus/qt_serial_port.h"
#include "modbus/qt_timing.h"
#include "patience.h"
#include "recording_presenter.h"
#include "sim_process.h"
#include "ui/commissioning/profile_apply_window.h"
#include "ui/commissioning/profile_menu.h"
#include "ui/commissioning/profile_session.h"
#include "ui/lockable_combo_box.h"
#include "ui/main_window.h"
#include "wire_frames.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace kvtest {

// The whole window (menus included) over the real serial port to a simulated meter.
struct WindowRig {
    SimProcess sim;
    kv::QtSerialPort port;
    kv::SteadyClock clock;
    kv::QtEventPump pump;
    RecordingPresenter messages;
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
        kvtest::control<kv::LockableComboBox>(form(), "Combo_Modbus_add_sel")
            ->setCurrentIndex(address - 1);
        kvtest::control<kv::LockableComboBox>(form(), "Combo_BaudRate_Sel")
            ->setCurrentIndex(baudIndex);
        kvtest::control<QComboBox>(form(), "Combo_StopBit")->setCurrentIndex(stopIndex);
    }
    bool onLineWithSettings() {
        kvtest::control<QPushButton>(form(), "On_Line")->click();
        return QTest::qWaitFor([&] { return session().meterSettings().has_value(); },
                               kvtest::kPatienceMs);
    }
    kv::ProfileApplyWindow& applyWindow() {
        window->findChild<QAction*>(QStringLiteral("actionApplyProfile"))->trigger();
        return *window->findChild<kv::ProfileApplyWindow*>(QStringLiteral("ProfileApplyWindow"));
    }
    std::vector<WireEntry> wire() const { return readWireEntries(sim.wireLogPath()); }
};

struct Write {
    int slave;
    int start;
};

// The function-16 requests the tool sent, in order.
inline std::vector<Write> writesOnWire(const std::vector<WireEntry>& wire) {
    std::vector<Write> out;
    for (const WireEntry& e : wire)
        if (e.fromTool() && e.bytes.size() > 6 && std::uint8_t(e.bytes[1]) == 16)
            out.push_back({std::uint8_t(e.bytes[0]),
                           std::uint8_t(e.bytes[2]) << 8 | std::uint8_t(e.bytes[3])});
    return out;
}

// The data of the last good reply to the read (function, start, count).
inline QByteArray lastReplyData(const std::vector<WireEntry>& wire, int function, int start,
                                int count) {
    QByteArray data;
    for (std::size_t i = 0; i + 1 < wire.size(); ++i) {
        const ReadRequest r = readRequestOf(wire[i].bytes);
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
inline std::vector<int> settingRegisters(const QByteArray& data, int start) {
    std::vector<int> out;
    for (int i = 0; 2 * i + 1 < data.size(); ++i) {
        const int reg = start + i;
        const bool clock = reg >= 4131 && reg <= 4137;
        out.push_back(clock ? -1 : std::uint8_t(data[2 * i]) << 8 | std::uint8_t(data[2 * i + 1]));
    }
    return out;
}

inline const QStringList kFirstMeter{"--ct-ratio",       "200",
                                     "--pt-ratio",       "25",
                                     "--pt-ratio2",      "3.4545455",
                                     "--wiring-setting", "5",
                                     "--scroll-time",    "9",
                                     "--lp1-setup",      "6,5,1,2,3,4,5,6,7,8,9,10,11,12",
                                     "--lp2-setup",      "4,30,7,9,11,12,1,2,3,4"};

} // namespace kvtest

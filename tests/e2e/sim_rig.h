#pragma once

#include "form_controls.h"
#include "modbus/qt_serial_port.h"
#include "modbus/qt_timing.h"
#include "patience.h"
#include "recording_presenter.h"
#include "sim_process.h"
#include "ui/main_form.h"
#include "wire_frames.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace kvtest {

// The number a box shows ('.' as the separator), or -1e300 when it shows none.
inline double number(const QLineEdit* box) {
    bool ok = false;
    const double v = box->text().toDouble(&ok);
    return ok ? v : -1e300;
}

// The tool's own window over its real serial port (port 3), clock and event
// pump, talking to the simulated meter on a pseudo-terminal.
struct SimRig {
    SimProcess sim;
    kv::QtSerialPort port;
    kv::SteadyClock clock;
    kv::QtEventPump pump;
    RecordingPresenter messages;
    QTemporaryDir programDir;
    std::unique_ptr<kv::MainForm> form;

    static bool simAvailable() {
        return !SimProcess::binary().isEmpty() && QFileInfo::exists(SimProcess::binary());
    }

    // Starts the meter (paced, 19200, with a wire log) and the window.
    bool start(const QStringList& simArgs = {}) {
        if (!sim.startAsPort3(simArgs)) return false;
        form = std::make_unique<kv::MainForm>(
            kv::MainForm::Services{port, clock, pump, messages, {}, programDir.path()});
        return true;
    }

    bool goOnLine() {
        if (!form->isOnLine()) kvtest::control<QPushButton>(*form, "On_Line")->click();
        return form->isOnLine();
    }

    std::vector<WireEntry> wire() const { return readWireEntries(sim.wireLogPath()); }

    // Poll passes begun so far: requests of the pass's first read, any address.
    int passStarts() const {
        int n = 0;
        for (const WireEntry& e : wire())
            if (e.fromTool() && e.bytes.size() == 8 && readRequestOf(e.bytes).functionCode == 3 &&
                readRequestOf(e.bytes).start == 4096 && readRequestOf(e.bytes).quantity == 100)
                ++n;
        return n;
    }

    // Waits until `n` further passes have begun, so that the passes before the
    // last of them have been decoded completely.
    bool waitPasses(int n, int timeoutMs = kvtest::kPatienceMs) {
        const int target = passStarts() + n;
        return QTest::qWaitFor([&] { return passStarts() >= target; }, timeoutMs);
    }

    // Whether the tool sent `frame` (and the meter answered it) after entry `from`.
    bool sentAnswered(const QByteArray& frame, std::size_t from = 0) const {
        const std::vector<WireEntry> w = wire();
        for (std::size_t i = from; i + 1 < w.size(); ++i)
            if (w[i].fromTool() && w[i].bytes == frame)
                for (std::size_t j = i + 1; j < w.size(); ++j) {
                    if (w[j].kind == WireEntry::Kind::Note) continue;
                    if (w[j].toTool()) return true;
                    break; // the line is half duplex: the next frame is the reply
                }
        return false;
    }

    // Lines for the simulator's control FIFO, e.g. "once\nfault vanish 3000\n".
    bool control(const QByteArray& lines) const { return sim.control(lines); }
};

} // namespace kvtest

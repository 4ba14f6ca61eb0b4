#pragma once

#include "modbus/qt_serial_port.h"
#include "modbus/qt_timing.h"
#include "recording_presenter.h"
#include "served_values.h"
#include "sim_process.h"
#include "ui/main_form.h"

#include <QSet>
#include <QStringList>
#include <QTimer>
#include <memory>

namespace kvtest {

// The tool's own code (MainForm on the real serial port, clock and event
// pump) on line to the simulated meter, which runs with a wire log and a
// control FIFO. It records every status text and samples the measurement
// boxes every 50 ms; a sample is always a whole decode, because nothing else
// runs while the window decodes.
class LiveFormRig {
  public:
    // The window's optional services (download folder, file operations).
    struct Extras {
        QString programDir;
        kv::LpFiles* files = nullptr;
    };
    LiveFormRig() = default;
    explicit LiveFormRig(Extras extras) : extras_(extras) {}
    ~LiveFormRig();

    // Starts the meter (its link becomes the tool's port 3) and builds the window.
    bool start(const QStringList& simArgs);
    // One control line (or several, '\n'-separated) for the meter.
    bool control(const QString& lines);
    WireLog wireLog() const { return readWireLog(sim.wireLogPath()); }
    // Every sampled measurement tuple is one the meter served in a good reply.
    bool shownWereServed(QString& firstStranger) const;

    SimProcess sim;
    kv::QtSerialPort port;
    kv::SteadyClock clock;
    kv::QtEventPump pump;
    RecordingPresenter messages;
    std::unique_ptr<kv::MainForm> form;
    QStringList text6;       // every non-empty text the status line showed, in order
    QSet<QString> shown;     // measurement tuples seen in the window
    int offLineEpisodes = 0; // on line -> off line transitions seen by the sampler

  private:
    Extras extras_;
    QTimer sampler_;
    bool wasOnLine_ = false;
};

} // namespace kvtest

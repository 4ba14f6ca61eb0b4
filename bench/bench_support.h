#pragma once

#include "wire_frames.h"

#include "modbus/qt_serial_port.h"
#include "modbus/qt_timing.h"
#include "ui/message_presenter.h"

#include <QString>
#include <vector>

namespace kvbench {

// User plus system CPU time of this process, in seconds.
double cpuSeconds();
// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long statusKb(const char* field);
// The same of another process ("self" for this one).
long statusKbOf(const QString& pid, const char* field);
double median(std::vector<double> values);
// Prints one "key value" line, the format bench.sh collects.
void report(const QByteArray& key, double value);

// Start times (simulator ms) of the poll passes: the requests for the
// first poll block (holding registers 0x1000, 100 registers) in a wire log.
std::vector<double> passStarts(const std::vector<kvtest::WireEntry>& wire);
// The mean time per read from a reply's last byte to the tool's next look at
// the input, if the looks were exactly on their schedule.
double lookScheduleMsPerRead(const std::vector<kvtest::WireEntry>& wire, int baud,
                             double lookEveryMs);
std::vector<double> differences(const std::vector<double>& times);

// Answers every box at once: errors are dropped, questions get Yes.
class QuietMessages final : public kv::MessagePresenter {
  public:
    void error(QWidget*, const QString&, const QString&) override {}
    void question(QWidget*, const QString&, const QString&, Answer answered) override {
        answered(true);
    }
    void confirm(QWidget*, const QString&, Answer answered) override { answered(true); }
};

// The port, clock and pump the program itself runs on.
struct RealStack {
    kv::QtSerialPort port;
    kv::SteadyClock clock;
    kv::QtEventPump pump;
    QuietMessages messages;
};

// Runs the event loop for `ms` milliseconds.
void runFor(int ms);

} // namespace kvbench

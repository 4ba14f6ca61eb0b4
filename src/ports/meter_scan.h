#pragma once

#include "modbus/serial_port.h"
#include "modbus/timing.h"
#include "ports/scan_plan.h"

#include <QString>
#include <functional>
#include <vector>

namespace kv {

// A meter that answered a probe.
struct ScanHit {
    ScanCombination at;
    QString serial;          // from the reply's serial-number registers
    std::int64_t responseUs; // from the request going out to the whole reply
    int exceptionCode = 0;   // a meter that refused the read (its serial unknown)
};

struct ScanProgress {
    std::size_t index = 0; // the combination being tried, from 0
    std::size_t total = 0;
    ScanCombination at;
    std::int64_t timeLeftUs = 0;
};

enum class ScanEnd { Finished, Cancelled, PortFailed, DeviceGone };

struct ScanReport {
    ScanEnd end = ScanEnd::Finished;
    std::vector<ScanHit> hits;
    std::size_t probes = 0;         // probes sent
    ScanCombination stoppedAt;      // where a cancel or a lost device ended it
    QString portError;              // why the port did not open
    int foreignReplies = 0;         // good or exception replies from an address not asked
    int damagedReplies = 0;         // bad check, wrong function or length, stray bytes
    int lateReplies = 0;            // whole good replies that came after the allowance
    std::int64_t slowestLateUs = 0; // the longest of those from its request to the reply
    std::int64_t elapsedUs = 0;
};

// Searches one port for meters: one read of the serial-number block per
// combination, a single attempt whose time follows the line, through the
// tool's own link and its waits. The port is opened at the start and always
// closed at the end. While it runs the pump keeps the caller's events going,
// so a cancel can arrive; it ends the probe under way.
class MeterScan {
  public:
    struct Callbacks {
        std::function<void(const ScanProgress&)> progress; // before each probe
        std::function<void(const ScanHit&)> hit;
    };

    MeterScan(SerialPort& port, Clock& clock, EventPump& pump)
        : port_(port), clock_(clock), pump_(pump) {}

    ScanReport run(const ScanPlan& plan, const Callbacks& callbacks);
    void cancel() { active_ = false; }
    bool running() const { return running_; }

  private:
    SerialPort& port_;
    Clock& clock_;
    EventPump& pump_;
    bool active_ = false;
    bool running_ = false;
};

// What a technician reads at the end: what was found, or why nothing was.
// `allowance` names the setting to raise for replies that came late.
QString scanSummary(const ScanPlan& plan, const ScanReport& report,
                    const QString& allowance = QStringLiteral("response allowance"));

} // namespace kv

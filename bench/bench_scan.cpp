// Find meter's whole default search (addresses 1..250 x 9600/19200 x 1/2 stop
// bits) on port 3, through the tool's own scan, link, port, clock and pump,
// against the meter the script starts (address 247, 9600, 2 stop bits).
// Prints "key value" lines: the time, its floor (each silent probe: 12 ms
// silence + the request's bytes + the allowance) and what was found.
#include "bench_support.h"
#include "modbus/qt_serial_port.h"
#include "modbus/qt_timing.h"
#include "ports/meter_scan.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    kv::QtSerialPort port;
    kv::SteadyClock clock;
    kv::QtEventPump pump;
    const kv::ScanPlan plan; // the defaults: port 3, 1..250, both speeds and stop bits, 50 ms
    kv::MeterScan scan(port, clock, pump);
    const double cpuBefore = kvbench::cpuSeconds();
    const kv::ScanReport r = scan.run(plan, {});
    const double cpu = kvbench::cpuSeconds() - cpuBefore;
    if (r.end != kv::ScanEnd::Finished) {
        std::fprintf(stderr, "%s\n", qPrintable(kv::scanSummary(plan, r)));
        return 1;
    }
    const auto all = kv::scanCombinations(plan);
    const double floorS = double(kv::scanFloorUs(all, 0, plan.allowanceMs)) / 1e6;
    const double seconds = double(r.elapsedUs) / 1e6;
    bool found = false;
    for (const kv::ScanHit& h : r.hits)
        found = found || h.at == kv::ScanCombination{247, 9600, 2};
    kvbench::report("scan_probes", double(r.probes));
    kvbench::report("scan_seconds", seconds);
    kvbench::report("scan_floor_seconds", floorS);
    kvbench::report("scan_ratio", seconds / floorS);
    kvbench::report("scan_cpu_percent", 100.0 * cpu / seconds);
    kvbench::report("scan_hits", double(r.hits.size()));
    kvbench::report("scan_found_247_9600_2", found ? 1 : 0);
    kvbench::report("scan_foreign", r.foreignReplies);
    kvbench::report("scan_damaged", r.damagedReplies);
    return found ? 0 : 1;
}

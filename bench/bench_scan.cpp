// Find meter's whole default search (addresses 1..250 x 9600/19200 x 1/2 stop
// bits) on port 3, through the tool's own scan, link, port, clock and pump,
// against the meter the script starts (address 247, 9600, 2 stop bits).
// Prints "key value" lines: the time, its floor (each silent probe: 12 ms
// silence + the request's bytes + the allowance) and what was found.
#include "modbus/qt_serial_port.h"
#include "modbus/qt_timing.h"
#include "ports/meter_scan.h"

#include <QCoreApplication>
#include <cstdio>
#include <sys/resource.h>

static double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    kv::QtSerialPort port;
    kv::SteadyClock clock;
    kv::QtEventPump pump;
    const kv::ScanPlan plan; // the defaults: port 3, 1..250, both speeds and stop bits, 50 ms
    kv::MeterScan scan(port, clock, pump);
    const double cpuBefore = cpuSeconds();
    const kv::ScanReport r = scan.run(plan, {});
    const double cpu = cpuSeconds() - cpuBefore;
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
    std::printf("scan_probes %zu\n", r.probes);
    std::printf("scan_seconds %.3f\n", seconds);
    std::printf("scan_floor_seconds %.3f\n", floorS);
    std::printf("scan_ratio %.4f\n", seconds / floorS);
    std::printf("scan_cpu_percent %.3f\n", 100.0 * cpu / seconds);
    std::printf("scan_hits %zu\n", r.hits.size());
    std::printf("scan_found_247_9600_2 %d\n", found ? 1 : 0);
    std::printf("scan_foreign %d\nscan_damaged %d\n", r.foreignReplies, r.damagedReplies);
    return found ? 0 : 1;
}

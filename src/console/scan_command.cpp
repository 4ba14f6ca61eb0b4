// kv4870 scan: the window's Find meter on one port, the meters found on
// stdout as they answer.
#include "console/commands.h"
#include "console/exit_codes.h"
#include "console/scan_output.h"
#include "console/stop_signals.h"
#include "ports/line_session.h"
#include "ports/meter_scan.h"

namespace kv::console {

int runScan(const ConsoleArgs& args, const ConsoleOutput& io) {
    StopSignals stop;
    LineSession session(args.line);
    const ScanPlan& plan = args.scan.plan;

    MeterScan scan(session.port(), session.clock(), session.pump());
    // Must be connected before run, which returns only with the final report. A stop then comes
    // back as ScanEnd::Cancelled.
    QObject::connect(&stop, &StopSignals::stopRequested, [&scan] { scan.cancel(); });
    MeterScan::Callbacks callbacks;
    callbacks.hit = [&](const ScanHit& hit) {
        io.out(args.scan.json ? scanHitJson(hit) : scanHitText(hit));
    };
    // The callback stays unset when nobody would see its lines. Inside it each sink is tested
    // again, since either one may be on alone.
    if (io.progressShown || io.verbose)
        callbacks.progress = [&](const ScanProgress& p) {
            const QString line = QStringLiteral("%1/%2: address %3, %4 baud, %5 stop bits")
                                     .arg(p.index + 1)
                                     .arg(p.total)
                                     .arg(p.at.address)
                                     .arg(p.at.baud)
                                     .arg(p.at.stopBits);
            if (io.verbose) io.verbose(QStringLiteral("probe ") + line);
            if (io.progressShown)
                io.progress(line + QStringLiteral(", %1 s left").arg(p.timeLeftUs / 1000000));
        };
    const ScanReport report = scan.run(plan, callbacks);
    // Line breaks become blanks so that the summary is a single line on stderr or stdout.
    const QString summary = scanSummary(plan, report, QStringLiteral("allowance (--allowance MS)"))
                                .replace(u'\n', u' ');
    switch (report.end) {
    case ScanEnd::PortFailed: {
        // The reason alone: the window's advice after it names its own menus.
        ScanReport reason = report;
        reason.portError = report.portError.section(u'\n', 0, 0);
        io.error(scanSummary(plan, reason));
        return kExitPort;
    }
    // A device lost during the search ends with the same exit code as a port that failed.
    case ScanEnd::DeviceGone:
        io.error(summary);
        return kExitPort;
    case ScanEnd::Cancelled:
        io.error(QStringLiteral("stopped by signal %1: ").arg(stop.signalNumber()) + summary);
        return kExitInterrupt;
    case ScanEnd::Finished:
        break;
    }
    // A meter that refused the read is a hit too, so this means that no probe was answered.
    if (report.hits.empty()) {
        io.error(summary);
        return kExitNoReply;
    }
    // JSON output gets no summary, which keeps stdout at one object a line for programs that parse
    // it.
    if (!args.scan.json) io.out((summary + u'\n').toUtf8());
    return kExitDone;
}

} // namespace kv::console

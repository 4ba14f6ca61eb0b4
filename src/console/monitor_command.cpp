// kv4870 monitor: poll passes one after another, as the window's poll timer
// runs them, with every frame on stdout as the traffic monitor shows it.
#include "console/commands.h"
#include "console/exit_codes.h"
#include "console/stop_signals.h"
#include "diagnostics/frame_export.h"
#include "diagnostics/link_recorder.h"
#include "ports/console_poll.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace kv::console {

int runMonitor(const ConsoleArgs& args, const ConsoleOutput& io) {
    StopSignals stop;
    LineSession session(args.line);
    if (!openPort(session, io)) return kExitPort;
    LinkRecorder recorder(session.link().clock());
    recorder.setWireSource(
        [&session](bool request) { return session.port().networkFrame(request); });
    session.setObserver(&recorder);
    const bool csv = args.monitor.csv;
    if (csv) io.out((frameCsvHeader() + u'\n').toUtf8());
    recorder.addListener([&](const FrameRecord& r) {
        const QString line = csv ? frameCsvLine(r, session.link().limits().attempts)
                                 : frameTextLine(r, session.link().limits().attempts);
        io.out((line + u'\n').toUtf8());
    });

    ConsolePoller poller(session);
    int passes = 0;
    int completePasses = 0;
    QTimer next; // the poll timer's interval between the starts of passes
    next.setSingleShot(true);
    QElapsedTimer since;
    QObject::connect(&next, &QTimer::timeout, [&] {
        since.start();
        const PassReadings r = poller.pass();
        recorder.passEnded();
        if (!r.complete) io.error(session.failureText(QStringLiteral("poll pass")));
        if (r.complete) ++completePasses;
        ++passes;
        if (stop.requested() || (args.monitor.passes > 0 && passes >= args.monitor.passes))
            return QCoreApplication::exit(kExitDone);
        // A pass longer than the timer's interval is followed at once, as in the window.
        next.start(int(std::max<qint64>(0, qint64(PollCycle::kIntervalMs) - since.elapsed())));
    });
    QObject::connect(&stop, &StopSignals::stopRequested, [&] {
        if (!next.isActive()) return; // the pass under way ends first
        next.stop();
        QCoreApplication::exit(kExitDone);
    });
    next.start(0);
    QCoreApplication::exec();
    session.setObserver(nullptr);
    // Every pass failed: the meter never answered (or always refused).
    if (passes > 0 && completePasses == 0) return failureExitCode(session);
    return kExitDone;
}

} // namespace kv::console

// kv4870 read: one pass, or a pass every --watch seconds until stopped.
#include "console/commands.h"
#include "console/exit_codes.h"
#include "console/stop_signals.h"
#include "ports/console_poll.h"
#include "records/read_output.h"
#include "records/read_record.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace kv::console {

namespace {

QByteArray formatted(const ReadRecord& r, ReadFormat format, bool first) {
    switch (format) {
    case ReadFormat::Text:
        return formatText(r);
    case ReadFormat::Json:
        return formatJson(r);
    case ReadFormat::Csv:
        return (first ? csvHeader(r) : QByteArray()) + csvRow(r);
    case ReadFormat::Influx:
        return formatInflux(r);
    }
    return {};
}

} // namespace

int runRead(const ConsoleArgs& args, const ConsoleOutput& io) {
    StopSignals stop;
    LineSession session(args.line);
    if (!openPort(session, io)) return kExitPort;
    ConsolePoller poller(session);
    bool first = true;
    // One pass: its record, or the failure on stderr.
    const auto onePass = [&]() -> int {
        const PassReadings readings = poller.pass();
        // A one-shot read stopped during its pass prints no record.
        if (args.read.watchSeconds <= 0 && stop.requested()) return kExitInterrupt;
        if (!readings.complete) {
            io.error(session.failureText(QStringLiteral("read")));
            // Watching, the pass is not dropped: its record says complete
            // false, the values it did not bring null.
            if (args.read.watchSeconds > 0) {
                io.out(formatted(readRecord(readings, QDateTime::currentDateTime()),
                                 args.read.format, first));
                first = false;
            }
            return failureExitCode(session);
        }
        io.out(
            formatted(readRecord(readings, QDateTime::currentDateTime()), args.read.format, first));
        first = false;
        return kExitDone;
    };
    if (args.read.watchSeconds <= 0) {
        const int code = onePass();
        if (!stop.requested()) return code;
        io.error(QStringLiteral("stopped by signal %1").arg(stop.signalNumber()));
        return kExitInterrupt;
    }

    // Watching: a failed pass is reported and the next one tries again; a
    // signal ends the watch with 0 whatever the last pass brought.
    const auto periodMs = static_cast<int>(std::lround(args.read.watchSeconds * 1000));
    QTimer next;
    next.setSingleShot(true);
    next.setTimerType(Qt::PreciseTimer);
    QElapsedTimer since;
    // A removed adapter is opened again at a back-off from 1 s doubling up to
    // 30 s; the passes go on once it is back.
    constexpr int kFirstReopenMs = 1000;
    constexpr int kLongestReopenMs = 30000;
    int reopenMs = 0; // 0: the port is open
    QObject::connect(&next, &QTimer::timeout, [&] {
        if (reopenMs > 0) {
            QString error;
            if (!session.reopen(error)) {
                reopenMs = std::min(2 * reopenMs, kLongestReopenMs);
                return next.start(reopenMs);
            }
            io.error(QStringLiteral("%1 is back").arg(session.portName()));
            reopenMs = 0;
        }
        since.start();
        onePass();
        if (session.deviceGone()) {
            if (stop.requested()) return QCoreApplication::exit(kExitDone);
            io.error(QStringLiteral("trying to open %1 again every %2 s at most")
                         .arg(session.portName())
                         .arg(kLongestReopenMs / 1000));
            reopenMs = kFirstReopenMs;
            return next.start(reopenMs);
        }
        if (stop.requested()) return QCoreApplication::exit(kExitDone);
        next.start(std::max<qint64>(0, periodMs - since.elapsed()));
    });
    QObject::connect(&stop, &StopSignals::stopRequested, [&] {
        // A pass in progress finishes first (its slot returns to the check above).
        if (!next.isActive()) return;
        next.stop();
        QCoreApplication::exit(kExitDone);
    });
    next.start(0);
    QCoreApplication::exec();
    return kExitDone;
}

} // namespace kv::console

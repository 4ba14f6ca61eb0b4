// kv4870 log: polls whole lines of meters into the configured sinks until
// SIGTERM or SIGINT; SIGHUP reads the config again.
#include "console/log_command.h"

#include "console/exit_codes.h"
#include "logger/log_config.h"
#include "logger/logger.h"
#include "logger/service_signals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <memory>

namespace kv::console {

namespace {

// Under journald (JOURNAL_STREAM set) a line carries its level as "<N>" and
// no time stamp; on a terminal the program's name instead.
void logLine(int level, const QString& text) {
    // Looked up once, at the first line logged, and kept for the life of the process.
    static const bool journal = qEnvironmentVariableIsSet("JOURNAL_STREAM");
    const QByteArray line = text.toLocal8Bit();
    // The levels are those of syslog, which journald reads from the prefix: 3 is an error, 4 a
    // warning and 6 information.
    if (journal)
        std::fprintf(stderr, "<%d>%s\n", level, line.constData());
    else
        std::fprintf(stderr, "kv4870 log: %s\n", line.constData());
    std::fflush(stderr);
}

// The config file read and checked; nothing and the message logged when not.
std::optional<logger::LogConfig> loadConfig(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        logLine(3, QStringLiteral("%1: %2").arg(path, f.errorString()));
        return std::nullopt;
    }
    const logger::ConfigResult r = logger::readLogConfig(f.readAll());
    // The reason is logged here, so callers add only what follows from it: an exit code at the
    // start, the old config kept on a reload.
    if (!r.config) logLine(3, QStringLiteral("%1: %2").arg(path, r.error.text()));
    return r.config;
}

// One line for the log and for --check-config, such as "2 line(s), 5 meter(s), outputs: mqtt,
// files". The meters are added up over all lines.
QString summary(const logger::LogConfig& c) {
    int meters = 0;
    for (const auto& l : c.lines)
        meters += int(l.meters.size());
    QStringList sinks;
    if (c.mqtt) sinks << QStringLiteral("mqtt");
    if (c.prometheus) sinks << QStringLiteral("prometheus");
    if (c.influxdb) sinks << QStringLiteral("influxdb");
    if (c.files) sinks << QStringLiteral("files");
    return QStringLiteral("%1 line(s), %2 meter(s), outputs: %3")
        .arg(c.lines.size())
        .arg(meters)
        .arg(sinks.isEmpty() ? QStringLiteral("none") : sinks.join(QStringLiteral(", ")));
}

} // namespace

// Runs until a signal ends the event loop, so the QCoreApplication has to exist already. A reload
// replaces the whole Logger instead of changing the running one.
int runLogCommand(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Polls every meter of the configured lines into MQTT, Prometheus, "
                       "InfluxDB or files until SIGTERM; SIGHUP reads the config again."));
    parser.addHelpOption();
    const QCommandLineOption config(
        QStringLiteral("config"), QStringLiteral("The TOML config file."), QStringLiteral("FILE"));
    const QCommandLineOption check(QStringLiteral("check-config"),
                                   QStringLiteral("Check FILE and exit, opening nothing."),
                                   QStringLiteral("FILE"));
    parser.addOption(config);
    parser.addOption(check);
    QStringList args = arguments;
    // The program's name has to stay first, because parse() skips the first entry; only the
    // command's name is taken out.
    args.removeAt(1); // "log"
    // parse() only reports, where process() would print and end the program by itself. That is why
    // errors and --help are handled by hand below.
    if (!parser.parse(args)) {
        logLine(3, parser.errorText());
        return kExitUsage;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(parser.helpText()
                       .replace(QStringLiteral("[options]"), QStringLiteral("log [options]"))
                       .toLocal8Bit()
                       .constData(),
                   stdout);
        return kExitDone;
    }
    if (!parser.positionalArguments().isEmpty()) {
        logLine(3,
                QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()));
        return kExitUsage;
    }
    // Comes before --config is looked at, so it wins when both are given. The summary goes to
    // stdout and no Logger is made.
    if (parser.isSet(check)) {
        const auto c = loadConfig(parser.value(check));
        if (!c) return kExitUsage;
        std::printf("%s: %s\n", parser.value(check).toLocal8Bit().constData(),
                    summary(*c).toLocal8Bit().constData());
        return kExitDone;
    }
    if (!parser.isSet(config)) {
        logLine(3, QStringLiteral("--config FILE or --check-config FILE is needed"));
        return kExitUsage;
    }
    const QString path = parser.value(config);
    auto first = loadConfig(path);
    if (!first) return kExitUsage;

    logger::ServiceSignals serviceSignals; // before the line threads start
    auto running = std::make_unique<logger::Logger>(*first, logLine);
    QString error;
    if (!running->start(error)) {
        logLine(3, error);
        return kExitFile;
    }
    logLine(6, QStringLiteral("started: %1").arg(summary(*first)));
    // Reached only after start() has succeeded; a failed start has returned above.
    logger::notifyReady();
    logger::startWatchdog(&serviceSignals);
    int code = kExitDone;
    QObject::connect(&serviceSignals, &logger::ServiceSignals::stopRequested, [&](int signal) {
        logger::notifyStopping();
        logLine(6, QStringLiteral("stopping (signal %1)").arg(signal));
        // Only leaves the event loop; the logger itself is stopped after exec() returns.
        QCoreApplication::exit(kExitDone);
    });
    QObject::connect(&serviceSignals, &logger::ServiceSignals::reloadRequested, [&] {
        // Each way through this handler ends at notifyReady(), also when the config is bad or
        // unchanged, so a reload that was announced is also closed.
        logger::notifyReloading();
        const auto next = loadConfig(path);
        if (!next) {
            logLine(4, QStringLiteral("the config is kept as it was"));
        } else if (*next == running->config()) {
            logLine(6, QStringLiteral("config unchanged"));
        } else {
            // The old logger is stopped before the new one starts, so the two never run side by
            // side.
            running->stop();
            running = std::make_unique<logger::Logger>(*next, logLine);
            QString e;
            if (running->start(e)) {
                logLine(6, QStringLiteral("config read again: %1").arg(summary(*next)));
            } else {
                logLine(3, QStringLiteral("%1; going on with the old config").arg(e));
                // `first` is the config that last started, not always the one from the program's
                // start. When that one fails now too, nothing is left to run and the program ends
                // with kExitFile.
                running = std::make_unique<logger::Logger>(*first, logLine);
                if (!running->start(e)) {
                    logLine(3, e);
                    code = kExitFile;
                    QCoreApplication::exit(code);
                }
            }
            // After a fallback the running config is the old one, which differs from `next`, so
            // `first` stays. It moves on only when the new config really runs, and is then what a
            // later failed reload goes back to.
            if (running->config() == *next) first = next;
        }
        logger::notifyReady();
    });
    QCoreApplication::exec();
    // Reached after a stop signal and after a failed reload alike. exec()'s own result is not
    // used; `code` carries the outcome.
    running->stop();
    logLine(6, QStringLiteral("stopped"));
    return code;
}

} // namespace kv::console

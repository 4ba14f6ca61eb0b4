// kv4870 monitor: the format and the number of passes.
#include "console/command_options.h"

namespace kv::console {

namespace {

// An option that was not given leaves its field of `m` untouched, so the defaults of MonitorArgs
// hold. The first bad value ends the reading, and the returned Failure carries the text that names
// it.
std::optional<Failure> readMonitorOptions(const QCommandLineParser& p, MonitorArgs& m) {
    if (p.isSet(QStringLiteral("format"))) {
        const QString f = p.value(QStringLiteral("format"));
        // The comparison is exact, so "CSV" is refused as well.
        if (f != QStringLiteral("text") && f != QStringLiteral("csv"))
            return Failure{QStringLiteral("--format: expected text or csv, got \"%1\"").arg(f)};
        m.csv = f == QStringLiteral("csv");
    }
    if (p.isSet(QStringLiteral("passes"))) {
        // Zero is refused here because runMonitor() stops by count only when `passes` is above 0;
        // a 0 let through would poll without end.
        const auto n = wholeNumber(p.value(QStringLiteral("passes")), 1, 1000000);
        if (!n)
            return Failure{QStringLiteral("--passes: expected a count 1 to 1000000, got \"%1\"")
                               .arg(p.value(QStringLiteral("passes")))};
        m.passes = *n;
    }
    return std::nullopt;
}

} // namespace

// The first callback declares the options and the second reads them after parsing. The names must
// match in both, since an option has to be declared before the parser accepts it.
CommandOptions monitorCommandOptions() {
    return {"monitor", "Poll as the window does and print the traffic monitor's lines.",
            [](QCommandLineParser& p) {
                addLineOptions(p);
                addValueOption(p, "format", "text (default, tab-separated) or csv.", "FORMAT");
                addValueOption(p, "passes",
                               "Stop after N passes (default: until SIGINT or SIGTERM).", "N");
            },
            [](const QCommandLineParser& p, ConsoleArgs& a) -> std::optional<Failure> {
                a.command = Command::Monitor;
                // A failure in the line options is returned before the format or the passes are
                // looked at.
                if (auto f = readLineOptions(p, a.line, a.notes)) return f;
                return readMonitorOptions(p, a.monitor);
            },
            "\nOne line a frame: the PC's time, the link's clock, the direction, the bytes and\n"
            "what they mean, as the window's traffic monitor shows them. Failed passes are\n"
            "shown and polling goes on.\n"};
}

} // namespace kv::console

// kv4870 scan: the addresses and line settings to try.
#include "console/command_options.h"
#include "ports/line_values.h"

#include <algorithm>

namespace kv::console {

namespace {

// "9600,19200" -> the values, each one of `allowed`, none twice.
std::optional<std::vector<int>> valueList(const QString& text, const QList<int>& allowed) {
    // Keeps the order in which the values were given. One bad part rejects the whole list, so
    // 9600,9600 fails at its second entry.
    std::vector<int> out;
    for (const QString& part : text.split(u',')) {
        // The range only keeps the number within an int; the allowed list makes the real choice.
        const auto n = wholeNumber(part, 0, 1 << 30);
        if (!n || !allowed.contains(*n) || std::find(out.begin(), out.end(), *n) != out.end())
            return std::nullopt;
        out.push_back(*n);
    }
    return out;
}

// Stores each option as soon as it passes, over the defaults already in args. A failure can
// therefore leave earlier options stored, and args is complete only when nullopt comes back.
std::optional<Failure> readScanOptions(const QCommandLineParser& p, ScanArgs& args) {
    ScanPlan& scan = args.plan;
    const auto address = [&p](const char* name, int& into) -> std::optional<Failure> {
        const QString option = QString::fromLatin1(name);
        // An option not given leaves the target as it was, so the plan's own default stays in
        // force.
        if (!p.isSet(option)) return std::nullopt;
        const auto n = wholeNumber(p.value(option), 1, 250);
        if (!n)
            return Failure{QStringLiteral("--%1: expected an address 1 to 250, got \"%2\"")
                               .arg(option, p.value(option))};
        into = *n;
        return std::nullopt;
    };
    if (auto f = address("first-address", scan.firstAddress)) return f;
    if (auto f = address("last-address", scan.lastAddress)) return f;
    // Compared only after both ends are read, so one end given alone is checked against the
    // default of the other. Equal ends pass and search a single address; 20 with 10 is refused.
    if (scan.firstAddress > scan.lastAddress)
        return Failure{QStringLiteral("--first-address %1 is above --last-address %2")
                           .arg(scan.firstAddress)
                           .arg(scan.lastAddress)};
    if (p.isSet(QStringLiteral("bauds"))) {
        const auto v =
            valueList(p.value(QStringLiteral("bauds")), {kBaudRates.begin(), kBaudRates.end()});
        if (!v)
            return Failure{QStringLiteral("--bauds: expected 9600, 19200 or 9600,19200, got \"%1\"")
                               .arg(p.value(QStringLiteral("bauds")))};
        scan.bauds = *v;
    }
    if (p.isSet(QStringLiteral("stop-bits"))) {
        const auto v =
            valueList(p.value(QStringLiteral("stop-bits")), {kStopBitsFirst, kStopBitsLast});
        if (!v)
            return Failure{QStringLiteral("--stop-bits: expected 1, 2 or 1,2, got \"%1\"")
                               .arg(p.value(QStringLiteral("stop-bits")))};
        scan.stopBits = *v;
    }
    if (p.isSet(QStringLiteral("allowance"))) {
        const auto n = wholeNumber(p.value(QStringLiteral("allowance")), 1, 2000);
        if (!n)
            return Failure{
                QStringLiteral("--allowance: expected milliseconds 1 to 2000, got \"%1\"")
                    .arg(p.value(QStringLiteral("allowance")))};
        // The check above keeps the number within 1 to 2000, so the cast to unsigned cannot wrap.
        scan.allowanceMs = static_cast<std::uint32_t>(*n);
    }
    if (p.isSet(QStringLiteral("format"))) {
        const QString f = p.value(QStringLiteral("format"));
        // The comparison is exact, so JSON in capitals is refused.
        if (f != QStringLiteral("text") && f != QStringLiteral("json"))
            return Failure{QStringLiteral("--format: expected text or json, got \"%1\"").arg(f)};
        // Assigned for both formats, so text also clears a true value set earlier.
        args.json = f == QStringLiteral("json");
    }
    return std::nullopt;
}

} // namespace

CommandOptions scanCommandOptions() {
    return {"scan", "Find meters on a port, as the window's Find meter does.",
            [](QCommandLineParser& p) {
                // Only the port is offered from the line settings, because speed, stop bits and
                // address are what the search tries out.
                p.addOption(
                    valueOption(QStringLiteral("port"),
                                QStringLiteral("Device path, or port number 1..16 (default 3)."),
                                QStringLiteral("DEV|N")));
                const auto add = [&p](const char* name, const char* help, const char* value) {
                    addValueOption(p, name, help, value);
                };
                // The defaults named in these help texts are only words. The values in force come
                // from ScanPlan, and the two must be kept in step.
                add("first-address", "First address to try, 1..250 (default 1).", "A");
                add("last-address", "Last address to try, 1..250 (default 250).", "B");
                add("bauds", "Line speeds to try: 9600, 19200 or both (default 9600,19200).",
                    "LIST");
                add("stop-bits", "Stop bits to try: 1, 2 or both (default 1,2).", "LIST");
                add("allowance", "The meter's turnaround allowed, 1..2000 ms (default 50).", "MS");
                add("format", "text (default) or json (one object a meter found).", "FORMAT");
            },
            [](const QCommandLineParser& p, ConsoleArgs& a) -> std::optional<Failure> {
                a.command = Command::Scan;
                // Has to run before the two copies below, which take over what it stored.
                if (auto f = readPortOption(p, a.line)) return f;
                // The port is needed in both places: runScan opens its session from a.line, while
                // the search and its summary are given the plan.
                a.scan.plan.portNumber = a.line.portNumber;
                a.scan.plan.device = a.line.device;
                return readScanOptions(p, a.scan);
            },
            "\nEach meter found is printed as it answers; the search's summary follows.\n"
            "Exit code 0 when a meter answered, 4 when none did. SIGINT or SIGTERM ends\n"
            "the search after the probe under way.\n"};
}

} // namespace kv::console

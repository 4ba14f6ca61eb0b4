// kv4870 export: the file, the format and where it goes.
#include "console/command_options.h"

namespace kv::console {

namespace {

// Returns nothing when all is well. The messages leave out the program's name, which
// parseCommandLine() puts in front.
std::optional<Failure> readExportOptions(const QCommandLineParser& p, ExportArgs& e) {
    if (!p.isSet(QStringLiteral("in"))) return Failure{QStringLiteral("--in is required")};
    e.in = p.value(QStringLiteral("in"));
    if (p.isSet(QStringLiteral("format"))) {
        const QString f = p.value(QStringLiteral("format"));
        // The match is exact, so "Long" is refused. Without --format longFormat keeps its default,
        // false, which is tidy.
        if (f != QStringLiteral("tidy") && f != QStringLiteral("long"))
            return Failure{QStringLiteral("--format: expected tidy or long, got \"%1\"").arg(f)};
        e.longFormat = f == QStringLiteral("long");
    }
    // Empty when --out is not given, which runExport() takes as beside the input; "-" passes
    // through unchanged.
    e.outBase = p.value(QStringLiteral("out"));
    e.force = p.isSet(QStringLiteral("force"));
    return std::nullopt;
}

} // namespace

// The first function declares the options before the parse and the second reads them after it.
// Both use the same name strings, so a renamed option has to change in readExportOptions() too.
CommandOptions exportCommandOptions() {
    return {"export", "Turn a downloaded load-profile file into the tidy or long CSV.",
            [](QCommandLineParser& p) {
                addValueOption(p, "in", "The load-profile file (the window's format).", "FILE");
                addValueOption(p, "format",
                               "tidy (default: one column a channel, one file a set of channels) "
                               "or long (timestamp,channel,value).",
                               "FORMAT");
                addValueOption(p, "out",
                               "The output path without .csv (default: beside FILE); tidy adds "
                               "_tidy, long _long; - writes the one file to stdout.",
                               "BASE");
                // Declared without a value name, so it is a flag and isSet() is the whole answer.
                p.addOption(QCommandLineOption(QStringList{QStringLiteral("force")},
                                               QStringLiteral("Replace output files that exist.")));
            },
            [](const QCommandLineParser& p, ConsoleArgs& a) -> std::optional<Failure> {
                // ConsoleArgs starts out as Command::Read, so each command has to set its own.
                a.command = Command::Export;
                return readExportOptions(p, a.exportFile);
            },
            "\nEvery interval once, sorted, with ISO 8601 timestamps and '.' decimals. The\n"
            "files written are listed on stdout; a file that cannot be read names its line.\n"};
}

} // namespace kv::console

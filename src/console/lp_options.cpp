// kv4870 lp: the group, the intervals and the file.
#include "console/command_options.h"

#include "loadprofile/lp_download_texts.h"

namespace kv::console {

namespace {

// The largest number 16 bits can hold. How many intervals the meter really has is known only after
// runLp's first pass and is checked there.
constexpr int kMaxInterval = 65535;

// Returns the first error found. runLp relies on what is set here: a group of 1 or 2, --from not
// above --to, and a file name that is not empty.
std::optional<Failure> readLpOptions(const QCommandLineParser& p, LpArgs& lp) {
    if (p.isSet(QStringLiteral("group"))) {
        const auto g = wholeNumber(p.value(QStringLiteral("group")), 1, 2);
        if (!g)
            return Failure{QStringLiteral("--group: expected 1 or 2, got \"%1\"")
                               .arg(p.value(QStringLiteral("group")))};
        lp.group = *g;
    }
    // For an option that has to be given: a missing one and a bad value get different messages,
    // and `into` is written only when the value is good.
    const auto number = [&p](const char* name, const QString& message,
                             int& into) -> std::optional<Failure> {
        const QString option = QString::fromLatin1(name);
        if (!p.isSet(option)) return Failure{QStringLiteral("--%1 is required").arg(option)};
        const auto n = wholeNumber(p.value(option), 1, kMaxInterval);
        if (!n) return Failure{QStringLiteral("--%1: %2").arg(option, message)};
        into = *n;
        return std::nullopt;
    };
    if (auto f = number("from", kLpStartNumberError, lp.from)) return f;
    if (auto f = number("to", kLpStopNumberError, lp.to)) return f;
    // Equal numbers are allowed and ask for a single interval.
    if (lp.from > lp.to) return Failure{QStringLiteral("--from/--to: ") + kLpOrderError};
    // An option not given reads as empty text, so a missing --out and an empty one end in the same
    // error.
    lp.out = p.value(QStringLiteral("out"));
    if (lp.out.isEmpty()) return Failure{QStringLiteral("--out is required")};
    if (p.isSet(QStringLiteral("format"))) {
        const QString f = p.value(QStringLiteral("format"));
        // Compared with case, so "Tidy" is refused. Without --format, lp.tidy keeps the value it
        // had.
        if (f != QStringLiteral("design") && f != QStringLiteral("tidy"))
            return Failure{QStringLiteral("--format: expected design or tidy, got \"%1\"").arg(f)};
        lp.tidy = f == QStringLiteral("tidy");
    }
    // Only the wish is noted; whether the file exists and fits is checked in runLp.
    lp.resume = p.isSet(QStringLiteral("resume"));
    return std::nullopt;
}

} // namespace

// The first function registers the options before the command line is parsed, and the second reads
// them afterwards. A name added to one needs its counterpart in the other.
CommandOptions lpCommandOptions() {
    return {"lp", "Download load-profile intervals into the window's CSV file format.",
            [](QCommandLineParser& p) {
                // The old "line-" names are not registered for this command, and the read below
                // does not ask for them.
                addLineOptions(p);
                const auto add = [&p](const char* name, const char* help, const char* value) {
                    addValueOption(p, name, help, value);
                };
                add("group", "Group 1 or 2 (default 1).", "G");
                add("from", "First interval, 1..65535.", "N");
                add("to", "Last interval, N..65535.", "M");
                add("out", "The CSV file to write (a new file unless --resume).", "FILE");
                add("format",
                    "design (the window's file, default) or tidy (that file, and its tidy export "
                    "FILE_tidy.csv once complete).",
                    "FORMAT");
                p.addOption(
                    QCommandLineOption(QStringList{QStringLiteral("resume")},
                                       QStringLiteral("Continue an interrupted FILE at its "
                                                      "first unsaved interval (same --from).")));
            },
            [](const QCommandLineParser& p, ConsoleArgs& a) -> std::optional<Failure> {
                a.command = Command::Lp;
                // The line's options are read first, so a bad --baud is reported before a missing
                // --from.
                if (auto f = readLineOptions(p, a.line, a.notes)) return f;
                return readLpOptions(p, a.lp);
            },
            "\nProgress goes to stderr when it is a terminal. SIGINT or SIGTERM stops after\n"
            "the batch being read; the file then ends with whole lines only.\n"};
}

} // namespace kv::console

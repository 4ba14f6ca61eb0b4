// kv4870 read: the output format and the watch.
#include "console/command_options.h"

namespace kv::console {

namespace {

// Stores only the options that were given, so an option left out keeps what ReadArgs already
// holds. The first bad value ends the check with its Failure, and nullopt means both options
// passed.
std::optional<Failure> readReadOptions(const QCommandLineParser& p, ReadArgs& read) {
    if (p.isSet(QStringLiteral("format"))) {
        // The order must match the enumerators of ReadFormat, because the index found here is cast
        // straight to that type below.
        static const QStringList kFormats{QStringLiteral("text"), QStringLiteral("json"),
                                          QStringLiteral("csv"), QStringLiteral("influx")};
        const QString v = p.value(QStringLiteral("format"));
        const auto i = indexIn(kFormats, v);
        // The second test demands the exact spelling in the list, whatever looser match indexIn
        // may have accepted.
        if (!i || kFormats[*i] != v)
            return Failure{
                QStringLiteral("--format: expected text, json, csv or influx, got \"%1\"").arg(v)};
        read.format = static_cast<ReadFormat>(*i);
    }
    if (p.isSet(QStringLiteral("watch"))) {
        bool ok = false;
        const QString v = p.value(QStringLiteral("watch"));
        const double s = v.toDouble(&ok);
        // Writing the test as !(s > 0) also rejects NaN, which compares false with everything, and
        // infinity fails the upper limit. So 0.5 and 86400 pass, while 0, -1, nan and inf are
        // refused.
        if (!ok || !(s > 0) || s > 86400)
            return Failure{QStringLiteral("--watch: expected seconds above 0 and up to 86400, got "
                                          "\"%1\"")
                               .arg(v)};
        read.watchSeconds = s;
    }
    return std::nullopt;
}

} // namespace

CommandOptions readCommandOptions() {
    return {"read", "One poll pass of the nine reads, printed with the window's names and formats.",
            [](QCommandLineParser& p) {
                addLineOptions(p);
                p.addOption(valueOption(QStringLiteral("format"),
                                        QStringLiteral("text (default), json, csv or influx."),
                                        QStringLiteral("FORMAT")));
                p.addOption(valueOption(QStringLiteral("watch"),
                                        QStringLiteral("Repeat every SECONDS, one record a pass, "
                                                       "until SIGINT or SIGTERM."),
                                        QStringLiteral("SECONDS")));
            },
            [](const QCommandLineParser& p, ConsoleArgs& a) -> std::optional<Failure> {
                a.command = Command::Read;
                // Line options are checked first, so their failure is the one reported when both
                // groups hold a bad value.
                if (auto f = readLineOptions(p, a.line, a.notes)) return f;
                return readReadOptions(p, a.read);
            },
            "\nA pass that fails names what failed on stderr. Without --watch it prints\n"
            "nothing on stdout; with --watch its record says complete false (json, csv,\n"
            "influx: null for what it did not bring) and the next pass tries again. A\n"
            "removed adapter is opened again at a back-off of 1 s doubling to 30 s.\n"};
}

} // namespace kv::console

// The command line: the commands' table, the help and the parse that every
// command shares; each command's options are in its own <command>_options.cpp.
#include "console/console_args.h"

#include "console/command_options.h"
#include "console/console_docs.h"
#include "console/exit_codes.h"

#include <QCommandLineParser>
#include <algorithm>

namespace kv::console {

namespace {

const QString kProgram = QStringLiteral("kv4870");

// The name comes from kProgram and not from the executable file, so a renamed binary prints the
// same usage line.
QString usageLine(const QString& command) {
    return QStringLiteral("Usage: %1 %2 [options]\n").arg(kProgram, command);
}

// The parser's own help text with the program's usage line.
QString helpText(const QCommandLineParser& p, const QString& command, const QString& tail) {
    // Qt's text opens with a usage line of its own that names the executable. Everything up to the
    // first line break is cut and usageLine() takes its place; the summary and the option list
    // below it stay as Qt laid them out, which helpOptions() depends on.
    QString text = p.helpText();
    const qsizetype firstBreak = text.indexOf(u'\n');
    text = usageLine(command) + text.mid(firstBreak + 1);
    return text + tail;
}

const QString kExitCodesText = QStringLiteral(
    "\nExit codes: 0 done (1 profile diff: the meter differs), 2 bad usage, 3 port\n"
    "cannot be opened (or the adapter was removed), 4 no reply (the link\n"
    "gave up), 5 meter refused (exception reply) or read-back differs, 6 file error,\n"
    "130 stopped by SIGINT or SIGTERM.\n");

// The order of this list is the order of the help, of commandNames() and so of the man pages and
// completions. It is built once, on the first call. `log` has no row here; mainHelpText() adds its
// line by hand.
const QList<CommandOptions>& commands() {
    static const QList<CommandOptions> kCommands{readCommandOptions(),    setCommandOptions(),
                                                 lpCommandOptions(),      scanCommandOptions(),
                                                 monitorCommandOptions(), exportCommandOptions(),
                                                 profileCommandOptions()};
    return kCommands;
}

// An outcome without arguments: the text gets the program's name in front and exit code 2. It
// carries no line end, unlike the help texts, which end in one.
ParseOutcome failure(const QString& text) {
    return {std::nullopt, kProgram + QStringLiteral(": ") + text, kExitUsage};
}

} // namespace

QString mainHelpText() {
    QString text = QStringLiteral("Usage: %1 <command> [options]\n\n"
                                  "Reads and sets a Tarvix KV-4870 meter over Modbus RTU.\n\n"
                                  "Commands:\n")
                       .arg(kProgram);
    // The widest name in the table sets the column. "log" is not measured, but leftJustified()
    // only pads and does not cut, so a longer name would shift its own summary and lose nothing.
    qsizetype width = 0;
    for (const CommandOptions& c : commands())
        width = std::max(width, qsizetype(qstrlen(c.name)));
    for (const CommandOptions& c : commands())
        text += QStringLiteral("  %1  %2\n")
                    .arg(QString::fromLatin1(c.name).leftJustified(width),
                         QString::fromUtf8(c.summary));
    // kv4870 log parses its own options (console/log_command.h).
    text += QStringLiteral("  %1  %2\n")
                .arg(QStringLiteral("log").leftJustified(width),
                     QStringLiteral("Poll whole lines of meters into MQTT, Prometheus, InfluxDB "
                                    "or files."));
    text += QStringLiteral("\n'%1 help <command>' or '%1 <command> --help' lists a command's "
                           "options;\n'%1 --version' prints the version.\n")
                .arg(kProgram);
    return text + kExitCodesText;
}

QStringList commandNames() {
    QStringList names;
    for (const CommandOptions& c : commands())
        names << QString::fromLatin1(c.name);
    return names;
}

// Empty for a name that is not in the table.
QString commandSummary(const QString& command) {
    for (const CommandOptions& c : commands())
        if (command == QLatin1String(c.name)) return QString::fromUtf8(c.summary);
    return {};
}

// Takes the same path as a typed `kv4870 <command> --help`, so the docs get the text that the user
// sees. For a name outside the table the result is the error text, not an empty string; manPage()
// therefore checks the name itself.
QString commandHelpText(const QString& command) {
    return parseCommandLine({kProgram, command, QStringLiteral("--help")}).text;
}

ParseOutcome parseCommandLine(const QStringList& arguments) {
    // Drops the program's name. The words tested below count only in this first position; whatever
    // is left goes to the table.
    const QStringList rest = arguments.mid(1);
    if (rest.isEmpty()) return failure(QStringLiteral("no command; see '%1 --help'").arg(kProgram));
    const QString first = rest.front();
    if (first == QStringLiteral("--version") || first == QStringLiteral("-V"))
        return {std::nullopt, QStringLiteral("%1 %2\n").arg(kProgram, QStringLiteral(KV_VERSION)),
                kExitDone};
    // Hidden: the man pages and shell completions, made from the help (the build runs these).
    if (first == QStringLiteral("--man") && rest.size() <= 2)
        return {std::nullopt, manPage(rest.value(1)), kExitDone};
    // Another shell's name, or a missing one, falls through to the table and ends as an unknown
    // command with exit code 2.
    if (first == QStringLiteral("--completion") && rest.size() == 2 &&
        (rest[1] == QStringLiteral("bash") || rest[1] == QStringLiteral("zsh")))
        return {std::nullopt,
                rest[1] == QStringLiteral("bash") ? bashCompletion() : zshCompletion(), kExitDone};
    // "help CMD" is "CMD --help".
    if (first == QStringLiteral("help") && rest.size() == 2)
        return parseCommandLine({arguments.front(), rest[1], QStringLiteral("--help")});
    // `help` gets here alone or with more than one word after it. `help help` gets here too: it is
    // turned into `help --help`, then into `--help --help`, which matches this test and ends the
    // recursion.
    if (first == QStringLiteral("--help") || first == QStringLiteral("-h") ||
        first == QStringLiteral("help"))
        return {std::nullopt, mainHelpText(), kExitDone};
    if (first == QStringLiteral("--version"))
        return {std::nullopt, kProgram + QStringLiteral(" ") + QStringLiteral(KV_VERSION) + u'\n',
                kExitDone};
    for (const CommandOptions& c : commands()) {
        const QString name = QString::fromLatin1(c.name);
        if (first != name) continue;
        // A new parser for each call, so no option of an earlier parse is left over when
        // commandHelpText() runs for one command after another.
        QCommandLineParser p;
        // A single dash before several letters names one long option: -quiet is --quiet, and -qv
        // is an unknown option, not -q with -v.
        p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        p.setApplicationDescription(QString::fromUtf8(c.summary));
        const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                      QStringLiteral("Show this help."));
        p.addOption(help);
        const QCommandLineOption quiet(QStringList{QStringLiteral("q"), QStringLiteral("quiet")},
                                       QStringLiteral("No progress lines and no notes on stderr "
                                                      "(errors still)."));
        p.addOption(quiet);
        const QCommandLineOption verbose(
            QStringList{QStringLiteral("v"), QStringLiteral("verbose")},
            QStringLiteral("Every request and reply (scan: every probe) on stderr; stdout "
                           "keeps the data."));
        p.addOption(verbose);
        // The command's options follow the three shared ones, and the help lists them in this
        // order.
        c.options(p);
        // parse() reports a bad option through errorText(), where process() would print and exit
        // by itself. It skips its first element as the program's name, so kProgram stands in for
        // the command word: `kv4870 export --force` reaches it as "kv4870", "--force".
        if (!p.parse(QStringList{kProgram} + rest.mid(1)))
            return failure(name + QStringLiteral(": ") + p.errorText());
        // Tested before the checks below, so `export --help` works without the required --in. An
        // unknown option beside --help has already failed in parse().
        if (p.isSet(help))
            return {std::nullopt, helpText(p, name, QString::fromUtf8(c.tail) + kExitCodesText),
                    kExitDone};
        // One value an option, unless it is a list: a second would silently win.
        static const QStringList kRepeatable{QStringLiteral("display"), QStringLiteral("clear"),
                                             QStringLiteral("yes"),     QStringLiteral("resume"),
                                             QStringLiteral("v"),       QStringLiteral("verbose")};
        // values() holds one entry for each value given: `export --in a --in b` yields two and is
        // refused. A flag has no values, so its count stays 0 however often it is typed.
        for (const QString& o : p.optionNames()) {
            const QString full = optionNames(o).back();
            const qsizetype times = p.values(o).size();
            if (times > 1 && !kRepeatable.contains(full))
                return failure(
                    QStringLiteral("--%1 given %2 times; give it once").arg(full).arg(times));
        }
        // Words without a dash are left to the read step of profile. Elsewhere a stray one, as in
        // `export file.csv`, is an error and is not dropped in silence.
        if (!p.positionalArguments().isEmpty() && name != QStringLiteral("profile"))
            return failure(name + QStringLiteral(": unexpected argument \"%1\"")
                                      .arg(p.positionalArguments().front()));
        ConsoleArgs args;
        // The command's read step checks the values and fills args. On a failure args is thrown
        // away, so a half-filled one does not get out.
        if (const auto f = c.read(p, args)) return failure(f->text);
        args.quiet = p.isSet(quiet);
        args.verbose = p.isSet(verbose);
        if (args.quiet && args.verbose)
            return failure(QStringLiteral("-q and -v ask for less and for more; give one"));
        // Has to follow c.read(), which gets the whole args and may add notes.
        if (args.quiet) args.notes.clear();
        return {args, QString(), kExitDone};
    }
    // No row of the table matched the first word.
    return failure(QStringLiteral("unknown command \"%1\"; see '%2 --help'").arg(first, kProgram));
}

} // namespace kv::console

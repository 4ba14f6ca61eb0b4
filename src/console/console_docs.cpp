/*
 * Turns the program's own help texts into man pages and shell completion scripts. helpOptions()
 * reads the option list of a help text back into names, value and description, and the page and
 * script builders work from that and from the command table behind commandNames(). The layout of
 * the help is therefore an input format here: a change to it has to be followed in helpOptions()
 * and helpTail(). The builders return text, and writeDocs() alone touches the disk.
 */
#include "console/console_docs.h"

#include "console/console_args.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>

namespace kv::console {

namespace {

const QString kProgram = QStringLiteral("kv4870");

// roff takes a leading dot or quote as a request and a backslash as an escape.
QString roff(QString text) {
    // The backslash goes first, since the steps after it add backslashes of their own: "a-b"
    // becomes "a\-b", which the other order would turn into "a\e-b". Only the start of the text is
    // tested for a dot or quote, so callers pass a single line.
    text.replace(u'\\', QStringLiteral("\\e"));
    text.replace(u'-', QStringLiteral("\\-"));
    if (text.startsWith(u'.') || text.startsWith(u'\'')) text.prepend(QStringLiteral("\\&"));
    return text;
}

// The paragraphs after the options: the command's notes and the exit codes.
QString helpTail(const QString& helpText) {
    // The search starts at "Options:" because a blank line also stands between the summary and the
    // option list. The first blank line after that point ends the list, and the 2 skips its two
    // line breaks.
    const qsizetype end = helpText.indexOf(QStringLiteral("\n\n"), helpText.indexOf("Options:"));
    return end < 0 ? QString() : helpText.mid(end + 2).trimmed();
}

// simplified() folds the line breaks inside a paragraph into spaces, which leaves the filling to
// roff and gives roff() the single line it needs. "a\nb\n\nc" becomes ".PP\na b\n.PP\nc\n"; an
// empty text gives an empty result.
QString paragraphs(const QString& text) {
    QString out;
    for (const QString& p : text.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts))
        out += QStringLiteral(".PP\n") + roff(p.simplified()) + u'\n';
    return out;
}

// Just the names, short and long, with a space between: the three shared options give "-h --help
// -q --quiet -v --verbose".
QString optionWords(const QString& helpText) {
    QStringList words;
    for (const HelpOption& o : helpOptions(helpText))
        words << o.names;
    return words.join(u' ');
}

} // namespace

QList<HelpOption> helpOptions(const QString& helpText) {
    QList<HelpOption> out;
    // Two spaces, the names, a value in angle brackets if there is one, then at least two spaces
    // and the description. "  --in <FILE>  The file" gives "--in", "FILE" and "The file". A
    // wrapped line is indented further, so it has no dash in the third column and does not match.
    static const QRegularExpression start(
        QStringLiteral(R"(^  (-\S+(?:, -\S+)*)(?: <([^>]+)>)?\s{2,}(.*)$)"));
    bool inOptions = false;
    for (const QString& line : helpText.split(u'\n')) {
        if (line == QStringLiteral("Options:")) {
            inOptions = true;
            continue;
        }
        if (!inOptions) continue;
        // Ends the list. Without this the notes and exit codes below would be added to the last
        // option's text as if they were wrapped lines.
        if (line.trimmed().isEmpty()) break;
        const auto m = start.match(line);
        if (m.hasMatch()) {
            out.append({m.captured(1).split(QStringLiteral(", ")), m.captured(2), m.captured(3)});
        } else if (!out.isEmpty()) {
            // The rest of a wrapped description, joined so that the text stays one line, as roff()
            // needs it.
            out.back().text += u' ' + line.trimmed();
        }
    }
    return out;
}

QString manPage(const QString& command) {
    // Holds the version, which fills the source field of .TH; the date field is left empty.
    const QString date = QStringLiteral(KV_VERSION);
    if (command.isEmpty()) {
        QString page = QStringLiteral(".TH KV4870 1 \"\" \"kv4870 %1\" \"User Commands\"\n"
                                      ".SH NAME\nkv4870 \\- read and set a Tarvix KV\\-4870 meter "
                                      "over Modbus RTU\n.SH SYNOPSIS\n.B kv4870\n.I command\n"
                                      "[\\fIoptions\\fR]\n.SH COMMANDS\n")
                           .arg(date);
        for (const QString& c : commandNames())
            page += QStringLiteral(".TP\n.B %1\n%2 See \\fBkv4870\\-%1\\fR(1).\n")
                        .arg(c, roff(commandSummary(c)));
        page += QStringLiteral(".SH OPTIONS\n.TP\n.BR \\-V \", \" \\-\\-version\nPrint the "
                               "version.\n.TP\n.BR \\-h \", \" \\-\\-help\nList the commands.\n");
        page += QStringLiteral(".SH EXIT STATUS\n") + paragraphs(helpTail(mainHelpText()));
        return page;
    }
    const QString help = commandHelpText(command);
    // For an unknown name `help` holds an error text, so it must not be parsed; the page is empty
    // instead.
    if (!commandNames().contains(command)) return {};
    QString page = QStringLiteral(".TH KV4870\\-%1 1 \"\" \"kv4870 %2\" \"User Commands\"\n"
                                  ".SH NAME\nkv4870\\-%3 \\- %4\n.SH SYNOPSIS\n.B kv4870 %3\n"
                                  "[\\fIoptions\\fR]\n.SH OPTIONS\n")
                       .arg(command.toUpper(), date, command, roff(commandSummary(command)));
    for (const HelpOption& o : helpOptions(help)) {
        QStringList names;
        // The escape is applied to the name alone, before the font marks go around it, or their
        // backslashes would be escaped too. "-h" and "--help" come out as "\fB\-h\fR,
        // \fB\-\-help\fR".
        for (const QString& n : o.names)
            names << QStringLiteral("\\fB%1\\fR").arg(roff(n));
        page += QStringLiteral(".TP\n") + names.join(QStringLiteral(", "));
        if (!o.value.isEmpty()) page += QStringLiteral(" \\fI%1\\fR").arg(roff(o.value));
        // The description starts a new output line, where a leading dot would be read as a request
        // if roff() did not guard it.
        page += u'\n' + roff(o.text) + u'\n';
    }
    page += QStringLiteral(".SH DESCRIPTION\n") + paragraphs(helpTail(help));
    page += QStringLiteral(".SH SEE ALSO\n\\fBkv4870\\fR(1)\n");
    return page;
}

QString bashCompletion() {
    // One case branch for each command. COMP_WORDS[1] picks the branch, and its words are offered
    // when the current word starts with a dash.
    QString cases;
    for (const QString& c : commandNames())
        cases +=
            QStringLiteral("        %1) words=\"%2\" ;;\n").arg(c, optionWords(commandHelpText(c)));
    // Both texts go in with one arg() call, so a percent sign inside `cases` is not taken for a
    // place marker.
    return QStringLiteral(
               "# bash completion for kv4870, made by kv4870 --completion bash\n"
               "_kv4870() {\n"
               "    local cur=\"${COMP_WORDS[COMP_CWORD]}\" words\n"
               "    if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
               "        COMPREPLY=($(compgen -W \"%1 help --help --version\" -- \"$cur\"))\n"
               "        return\n"
               "    fi\n"
               "    case \"${COMP_WORDS[1]}\" in\n%2"
               "        help) words=\"%1\" ;;\n"
               "        *) return ;;\n"
               "    esac\n"
               "    case \"$cur\" in\n"
               "        -*) COMPREPLY=($(compgen -W \"$words\" -- \"$cur\")) ;;\n"
               "        *) COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n"
               "    esac\n"
               "}\n"
               "complete -F _kv4870 kv4870\n")
        .arg(commandNames().join(u' '), cases);
}

QString zshCompletion() {
    // zsh counts words from 1, so words[2] is the command that picks the branch. The "--" keeps
    // compadd from reading the option names as options of its own.
    QString cases;
    for (const QString& c : commandNames())
        cases += QStringLiteral("        %1) compadd -- %2 ;;\n")
                     .arg(c, optionWords(commandHelpText(c)));
    QStringList described;
    for (const QString& c : commandNames()) {
        QString summary = commandSummary(c);
        summary.replace(u'\'', QStringLiteral("'\\''"));
        summary.replace(u':', QStringLiteral("\\:"));
        described << QStringLiteral("'%1:%2'").arg(c, summary);
    }
    return QStringLiteral("#compdef kv4870\n"
                          "# zsh completion for kv4870, made by kv4870 --completion zsh\n"
                          "if (( CURRENT == 2 )); then\n"
                          "    _describe command '(%1)'\n"
                          "    return\n"
                          "fi\n"
                          "if [[ $words[CURRENT] == -* ]]; then\n"
                          "    case $words[2] in\n%2"
                          "    esac\n"
                          "else\n"
                          "    _files\n"
                          "fi\n")
        .arg(described.join(u' '), cases);
}

bool writeDocs(const QString& folder) {
    // The program's page comes from an empty command name; the paths are relative to `folder`.
    QList<std::pair<QString, QString>> files{
        {QStringLiteral("man1/kv4870.1"), manPage({})},
        {QStringLiteral("bash-completion/kv4870"), bashCompletion()},
        {QStringLiteral("zsh/_kv4870"), zshCompletion()}};
    for (const QString& c : commandNames())
        files.append({QStringLiteral("man1/kv4870-%1.1").arg(c), manPage(c)});
    // Stops at the first file that fails and leaves those already written in place. An existing
    // file is replaced. The folder has to be made before the open, and the write is compared with
    // the UTF-8 size because a character can take more than one byte.
    for (const auto& [name, text] : files) {
        const QString path = folder + u'/' + name;
        QFile file(path);
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) ||
            !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(text.toUtf8()) != text.toUtf8().size()) {
            std::fprintf(stderr, "kv4870: %s: %s\n", qPrintable(path),
                         qPrintable(file.errorString()));
            return false;
        }
    }
    return true;
}

} // namespace kv::console

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kv::console {

// One option as a command's help lists it.
struct HelpOption {
    QStringList names; // "-p", "--port"
    QString value;     // "DEV|N"; empty for a flag
    QString text;      // its description, one line
    bool operator==(const HelpOption&) const = default;
};

// The options of a `--help` text, in its order. Pure.
QList<HelpOption> helpOptions(const QString& helpText);

// A man page (roff) for `command`, or for the program when it is empty;
// made from the same help the program prints, so the two cannot drift.
QString manPage(const QString& command);

// Completion scripts: the commands, then each command's options.
QString bashCompletion();
QString zshCompletion();

// Writes DIR/man1/kv4870.1, DIR/man1/kv4870-<command>.1 for every command,
// DIR/bash-completion/kv4870 and DIR/zsh/_kv4870; false (with the reason on
// stderr) when one cannot be written.
bool writeDocs(const QString& folder);

} // namespace kv::console

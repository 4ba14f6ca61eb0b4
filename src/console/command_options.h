#pragma once

// What every command's options file shares: the outcome of reading a
// command's options, the command's entry in the help and the parser, and the
// checks of the options that say where the meter is.
#include "console/console_args.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <functional>
#include <optional>

namespace kv::console {

struct Failure {
    QString text;
};

// One command: its name, the help's summary line, the options it takes, how
// they are read into the arguments, and the help's closing paragraph.
struct CommandOptions {
    const char* name;
    const char* summary;
    std::function<void(QCommandLineParser&)> options;
    std::function<std::optional<Failure>(const QCommandLineParser&, ConsoleArgs&)> read;
    const char* tail;
};

// One options file a command (read_options.cpp ...).
CommandOptions readCommandOptions();
CommandOptions setCommandOptions();
CommandOptions lpCommandOptions();
CommandOptions scanCommandOptions();
CommandOptions monitorCommandOptions();
CommandOptions exportCommandOptions();
CommandOptions profileCommandOptions();

// A whole decimal number, nothing else around it.
std::optional<int> wholeNumber(const QString& text, int low, int high);
// The window's range message as it is, then what was given.
QString gotText(const QString& message, const QString& given);
// The position of `text` in `list`, case ignored.
std::optional<int> indexIn(const QStringList& list, const QString& text);
// The short and long names of option `name`: the common ones have a letter.
QStringList optionNames(const QString& name);
QCommandLineOption valueOption(const QString& name, const QString& help, const QString& value);
void addValueOption(QCommandLineParser& p, const char* name, const char* help, const char* value);

// Where the meter is, the same in every command.
void addLineOptions(QCommandLineParser& p);
// set's old names of the line options, accepted with a note.
void addOldLineOptions(QCommandLineParser& p);
std::optional<Failure> readPortOption(const QCommandLineParser& p, LineArgs& line);
std::optional<Failure> readLineOptions(const QCommandLineParser& p, LineArgs& line,
                                       QStringList& notes, bool oldNames = false);

} // namespace kv::console

#pragma once

#include "ports/line_args.h"
#include "ports/scan_plan.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <utility>

namespace kv::console {

enum class Command { Read, Set, Lp, Scan, Monitor, Export, Profile };
enum class ReadFormat { Text, Json, Csv, Influx };

struct ReadArgs {
    ReadFormat format = ReadFormat::Text;
    double watchSeconds = 0; // 0: one pass
    bool operator==(const ReadArgs&) const = default;
};

// What `set` writes; every member is already checked as the window checks it.
struct SetArgs {
    std::optional<QString> ct;                      // as typed, accepted by checkCtRatio
    std::optional<QString> pt;                      // accepted by checkPtRatio
    std::optional<std::pair<QString, QString>> pt2; // primary, secondary
    bool timeNow = false;
    std::optional<QDateTime> time;
    std::optional<int> wiringIndex;              // list position, "Auto" 0
    QList<std::pair<int, QString>> displayItems; // position index 0..49, item code text
    std::optional<int> scrollIndex;              // list position, "3" 0
    std::optional<QStringList> group1;           // counter, interval, channels (up to 12)
    std::optional<QStringList> group2;           // counter, interval, channels (up to 8)
    std::optional<QString> address;              // the new slave address
    std::optional<int> baudIndex;                // "9600" 0, "19200" 1
    std::optional<int> stopBitsIndex;            // "1" 0, "2" 1
    bool clearKwh = false;
    bool clearGroup1 = false;
    bool clearGroup2 = false;
    bool yes = false;
    bool operator==(const SetArgs&) const = default;
    bool writesSomething() const;
};

struct LpArgs {
    int group = 1; // 1 or 2
    int from = 1;  // interval numbers, 1-based, from <= to
    int to = 1;
    QString out;
    bool resume = false;
    bool tidy = false; // also the tidy export beside the file, once it is whole
    bool operator==(const LpArgs&) const = default;
};

// The window's Find meter: every ticked line setting with every address, on
// the port the line options name.
struct ScanArgs {
    ScanPlan plan;
    bool json = false; // one JSON object a meter found instead of text
    bool operator==(const ScanArgs&) const = default;
};

// The traffic monitor's lines while polling.
struct MonitorArgs {
    bool csv = false; // the monitor's CSV export lines instead of its text lines
    int passes = 0;   // stop after this many passes; 0: until SIGINT or SIGTERM
    bool operator==(const MonitorArgs&) const = default;
};

// A load-profile file of the window's format turned into the tidy or long
// export, without the meter.
struct ExportArgs {
    QString in;
    bool longFormat = false; // timestamp,channel,value instead of a column a channel
    QString outBase;         // the output path without ".csv"; empty: beside the input; "-": stdout
    bool force = false;      // replace outputs that exist
    bool operator==(const ExportArgs&) const = default;
};

// The window's settings profiles: save the meter's into FILE, list how the
// meter differs from FILE, or write FILE's settings into the meter.
enum class ProfileAction { Save, Diff, Apply };
struct ProfileArgs {
    ProfileAction action = ProfileAction::Save;
    QString file;
    bool force = false; // save: replace a file that exists
    bool yes = false;   // apply: write groups whose stored intervals may be deleted
    bool operator==(const ProfileArgs&) const = default;
};

struct ConsoleArgs {
    Command command = Command::Read;
    LineArgs line;
    ReadArgs read;
    SetArgs set;
    LpArgs lp;
    ScanArgs scan;
    MonitorArgs monitor;
    ExportArgs exportFile;
    ProfileArgs profile;
    QStringList notes;    // lines for stderr before the command runs (old option names)
    bool quiet = false;   // -q: no progress lines, no notes
    bool verbose = false; // -v: the frames (or a search's probes) on stderr
    bool operator==(const ConsoleArgs&) const = default;
};

// The outcome of a command line: the arguments to run, or a text to print
// and an exit code (help on stdout with 0, an error on stderr with 2).
struct ParseOutcome {
    std::optional<ConsoleArgs> args;
    QString text;
    int exitCode = 0;
};

// `arguments` as main() gets them, the program's name first. Pure: reads no
// environment and prints nothing.
ParseOutcome parseCommandLine(const QStringList& arguments);

// The text of `kv4870 --help`.
QString mainHelpText();

// The commands in the help's order, each one's summary line and its
// `--help` text: what the man pages and completions are made of.
QStringList commandNames();
QString commandSummary(const QString& command);
QString commandHelpText(const QString& command);

} // namespace kv::console

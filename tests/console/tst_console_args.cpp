// The command line as a table: arguments -> parsed values, or the error line
// and exit code.
#include "console/console_args.h"
#include "console/console_docs.h"
#include "console/exit_codes.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace kv::console;

// Calls parseCommandLine in process and checks its three outcomes: parsed arguments, a one-line
// error with kExitUsage, or a help text with kExitDone and no arguments. Each outcome has a table
// slot whose rows feed the checking slot of the same name. The remaining slots cover what is
// derived from the help: helpOptions reads the options back out of a help text, and the man pages
// and shell completions must list the same ones. The last slot runs the bash completion in a real
// shell. ConsoleArgs is registered as a metatype here because a table column holds it.
Q_DECLARE_METATYPE(kv::console::ConsoleArgs)

class TstConsoleArgs : public QObject {
    Q_OBJECT
  private slots:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void help_data();
    void help();
    void helpOptionsOfAHelpText();
    void manPagesAndCompletionsFollowTheHelp();
    void bashCompletesCommandsAndOptions_data();
    void bashCompletesCommandsAndOptions();
};

namespace {
// A default ConsoleArgs stands for "read" without options, so the defaults in the struct are what
// the first row checks.
ConsoleArgs readArgs() {
    return ConsoleArgs{};
}
// Only the set part is filled in. The line settings keep their defaults, and rows that need others
// change them on the returned value.
ConsoleArgs setArgs(const std::function<void(SetArgs&)>& fill) {
    ConsoleArgs a;
    a.command = Command::Set;
    fill(a.set);
    return a;
}
ConsoleArgs lpArgs(int group, int from, int to, const QString& out, bool resume = false) {
    ConsoleArgs a;
    a.command = Command::Lp;
    // Filled by position, so two of the numbers swapped here would still compile. tidy is not
    // given and stays at its default; the tidy row sets it afterwards.
    a.lp = {group, from, to, out, resume};
    return a;
}
} // namespace

void TstConsoleArgs::accepted_data() {
    QTest::addColumn<QStringList>("line");
    QTest::addColumn<ConsoleArgs>("expected");

    QTest::newRow("read, all defaults") << QStringList{"read"} << readArgs();
    {
        ConsoleArgs a;
        // In order: device path, port number, baud rate, stop bits, address. A device path leaves
        // the port number at its default of 3 instead of clearing it.
        a.line = {"/dev/ttyUSB0", 3, 9600, 2, 20};
        a.read = {ReadFormat::Json, 0};
        QTest::newRow("read, device path and line")
            << QStringList{"read", "--port",    "/dev/ttyUSB0", "--baud",   "9600", "--stop-bits",
                           "2",    "--address", "20",           "--format", "json"}
            << a;
    }
    {
        ConsoleArgs a;
        // A bare number goes to portNumber, and the device path stays at its default. 16 is the
        // highest number accepted.
        a.line.portNumber = 16;
        a.read = {ReadFormat::Influx, 2.5};
        // Mixes the two ways to give a value, --format=influx and --watch 2.5, and shows that the
        // watch period may be a fraction of a second.
        QTest::newRow("read, port number, influx, watch")
            << QStringList{"read", "--port", "16", "--format=influx", "--watch", "2.5"} << a;
    }
    {
        ConsoleArgs a;
        // Gives the same fields as the long options would; only the stop bits are left out and
        // stay at 1.
        a.line = {"/dev/ttyUSB0", 3, 9600, 1, 20};
        a.read.format = ReadFormat::Json;
        a.quiet = true;
        QTest::newRow("read, short options")
            << QStringList{"read", "-p",   "/dev/ttyUSB0", "-a",   "20",
                           "-b",   "9600", "-f",           "json", "-q"}
            << a;
        QTest::newRow("lp, -o") << QStringList{"lp", "--from", "1", "--to", "2", "-o", "x.csv"}
                                << lpArgs(1, 1, 2, "x.csv");
    }
    {
        ConsoleArgs a;
        a.line.timeoutMs = 300;
        // The count lands in attempts unchanged: 2 stays 2 and is not raised by one for a first
        // try. The expected arguments also have retryExceptions set.
        a.line.attempts = 2;
        a.line.retryExceptions = true;
        QTest::newRow("read, timeout and retries")
            << QStringList{"read", "--timeout", "300", "--retries", "2"} << a;
        ConsoleArgs t;
        // The top of the accepted range, 10 to 60000 ms; the row with 5 in the refused table
        // covers the other end.
        t.line.timeoutMs = 60000;
        QTest::newRow("read, the longest timeout")
            << QStringList{"read", "--timeout", "60000"} << t;
    }
    {
        ConsoleArgs a;
        a.read.format = ReadFormat::Csv;
        QTest::newRow("read, csv") << QStringList{"read", "--format", "csv"} << a;
    }
    QTest::newRow("set, ratios") << QStringList{"set", "--ct",  "100",    "--pt",
                                                "2.5", "--pt2", "380:110"}
                                 << setArgs([](SetArgs& s) {
                                        // Ratios are kept as the text that was typed, so 2.5 is
                                        // not put through a floating-point value at this stage.
                                        s.ct = "100";
                                        s.pt = "2.5";
                                        s.pt2 = std::pair<QString, QString>{"380", "110"};
                                    });
    QTest::newRow("set, clock now, wiring, scroll")
        << QStringList{"set", "--time", "now", "--wiring", "3p3w 2ct", "--scroll", "7"}
        << setArgs([](SetArgs& s) {
               // "now" is stored as a flag and not as a time, so the clock is not read while
               // parsing.
               s.timeNow = true;
               // Index into Auto, 1P2W, 1P3W, 3P3W 2CT, 3P3W 3CT, 3P4W, counted from 0. The name
               // is matched without regard to case, so "3p3w 2ct" gives 3.
               s.wiringIndex = 3;
               // The choices run from 3 to 15 seconds, so the index is the seconds less 3: 7 gives
               // 4.
               s.scrollIndex = 4;
           });
    QTest::newRow("set, clock given")
        << QStringList{"set", "--time", "2026-12-18 10:00:00"}
        << setArgs([](SetArgs& s) { s.time = QDateTime(QDate(2026, 12, 18), QTime(10, 0)); });
    QTest::newRow("set, clock in ISO 8601")
        << QStringList{"set", "--time", "2026-12-18T10:00:05"}
        << setArgs([](SetArgs& s) { s.time = QDateTime(QDate(2026, 12, 18), QTime(10, 0, 5)); });
    QTest::newRow("set, two display items")
        << QStringList{"set", "--display", "5=116", "--display", "50=0"} << setArgs([](SetArgs& s) {
               // Positions are typed from 1 and stored from 0: 5=116 becomes {4, "116"} and 50=0
               // becomes {49, "0"}. Repeating --display adds to the list and does not count as
               // giving an option twice.
               s.displayItems = {{4, "116"}, {49, "0"}};
           });
    QTest::newRow("set, groups") << QStringList{"set", "--group1", "12,15,1,2,3", "--group2",
                                                "8,60"}
                                 << setArgs([](SetArgs& s) {
                                        // The first two values are the data counter and the
                                        // interval, and the rest are channels. Group 2 shows that
                                        // the channels may be left out.
                                        s.group1 = QStringList{"12", "15", "1", "2", "3"};
                                        s.group2 = QStringList{"8", "60"};
                                    });
    {
        // The new settings go into set, while a.line says where the meter answers now. The baud
        // rate and stop bits become indexes, 9600 giving 0 and 2 stop bits giving 1, and the
        // address stays text.
        ConsoleArgs a = setArgs([](SetArgs& s) {
            s.address = "20";
            s.baudIndex = 0;
            s.stopBitsIndex = 1;
        });
        // An empty device path with port number 4: the meter is reached there, at 9600 baud, 2
        // stop bits and address 247, before it gets its new settings.
        a.line = {QString(), 4, 9600, 2, 247};
        QTest::newRow("set, line settings, the meter at another line")
            << QStringList{"set", "--new-address", "20",   "--new-baud", "9600", "--new-stop-bits",
                           "2",   "--baud",        "9600", "--port",     "4",    "--stop-bits",
                           "2",   "--address",     "247"}
            << a;
        // The old names must parse to the same arguments as the row above; only the notes are
        // added, one for each old name used.
        a.notes = QStringList{
            "note: --line-baud is now --baud (where the meter is); the old name goes in a later "
            "release",
            "note: --line-stop-bits is now --stop-bits (where the meter is); the old name goes in "
            "a later release",
            "note: --line-address is now --address (where the meter is); the old name goes in a "
            "later release"};
        QTest::newRow("set, the old names of the line options, with a note")
            << QStringList{"set",  "--new-address",   "20", "--new-baud",
                           "9600", "--new-stop-bits", "2",  "--line-baud",
                           "9600", "--port",          "4",  "--line-stop-bits",
                           "2",    "--line-address",  "247"}
            << a;
    }
    {
        // --address says where the meter is in set too: only the CT ratio is written.
        ConsoleArgs a = setArgs([](SetArgs& s) { s.ct = "100"; });
        // Only the port and the address are given, so 3, 19200 and 1 are the defaults for port
        // number, baud rate and stop bits.
        a.line = {"/dev/ttyUSB0", 3, 19200, 1, 16};
        QTest::newRow("set, the meter at address 16")
            << QStringList{"set", "--port", "/dev/ttyUSB0", "--address", "16", "--ct", "100"} << a;
    }
    // --clear may be repeated and each use sets its own flag. The one --yes confirms them all.
    QTest::newRow("set, clears confirmed")
        << QStringList{"set", "--clear", "kwh", "--clear", "group2", "--yes"}
        << setArgs([](SetArgs& s) {
               s.clearKwh = true;
               s.clearGroup2 = true;
               s.yes = true;
           });
    // 65535 is the highest interval number accepted; 65536 is in the refused table.
    QTest::newRow("lp, group 2") << QStringList{"lp",   "--group", "2",     "--from", "10",
                                                "--to", "65535",   "--out", "x.csv"}
                                 << lpArgs(2, 10, 65535, "x.csv");
    {
        ConsoleArgs a = lpArgs(2, 1, 96, "g2.csv");
        a.lp.tidy = true;
        QTest::newRow("lp, tidy") << QStringList{"lp",     "--group",  "2",   "--from",
                                                 "1",      "--to",     "96",  "--out",
                                                 "g2.csv", "--format", "tidy"}
                                  << a;
    }
    // Start and end may be equal, which asks for a single interval. "design" is the default
    // format, so lpArgs needs no change for it.
    QTest::newRow("lp, one interval, resume, design")
        << QStringList{"lp",    "--from", "7",        "--to",     "7",
                       "--out", "y.csv",  "--resume", "--format", "design"}
        << lpArgs(1, 7, 7, "y.csv", true);
    {
        ConsoleArgs a;
        a.command = Command::Scan;
        a.line.device = "/dev/ttyUSB1";
        // In order: port number, device path, first and last address, baud rates, stop bits,
        // allowance in milliseconds, and then the JSON flag. The stop bits keep the order typed, 2
        // before 1.
        a.scan = {{3, "/dev/ttyUSB1", 14, 16, {19200}, {2, 1}, 200}, true};
        QTest::newRow("scan, a narrow search")
            << QStringList{"scan",  "--port",         "/dev/ttyUSB1", "--first-address",
                           "14",    "--last-address", "16",           "--bauds",
                           "19200", "--stop-bits",    "2,1",          "--allowance",
                           "200",   "--format",       "json"}
            << a;
        // Nothing but the command is set, so the whole search range comes from the defaults in the
        // struct.
        ConsoleArgs d;
        d.command = Command::Scan;
        QTest::newRow("scan, the window's defaults") << QStringList{"scan"} << d;
        ConsoleArgs m;
        m.command = Command::Monitor;
        m.line.address = 20;
        // true chooses CSV over text, and 3 is the number of passes.
        m.monitor = {true, 3};
        QTest::newRow("monitor, csv, three passes")
            << QStringList{"monitor", "--address", "20", "--format", "csv", "--passes", "3"} << m;
        ConsoleArgs e;
        e.command = Command::Export;
        // The flag is false for tidy and true for long. An empty last field means no output place
        // was given.
        e.exportFile = {"lp.csv", false, {}};
        QTest::newRow("export, tidy beside the file")
            << QStringList{"export", "--in", "lp.csv"} << e;
        // Changing e here leaves the row above as it was, because the table stores a copy of each
        // value.
        e.exportFile = {"lp.csv", true, "/tmp/out"};
        QTest::newRow("export, long elsewhere")
            << QStringList{"export", "--in", "lp.csv", "--format", "long", "--out", "/tmp/out"}
            << e;
        ConsoleArgs pa;
        pa.command = Command::Profile;
        pa.line.address = 20;
        // The two flags at the end are both off; --yes is checked in a row of its own further
        // down. The file is a plain argument after the action, not an option.
        pa.profile = {ProfileAction::Apply, "meter.json", false, false};
        QTest::newRow("profile apply, where the meter is")
            << QStringList{"profile", "apply", "meter.json", "--address", "20"} << pa;
        ConsoleArgs v;
        v.verbose = true;
        QTest::newRow("read -v") << QStringList{"read", "-v"} << v;
        // -v may be repeated, unlike options with a value. It is a plain switch, so twice gives
        // the same arguments as once.
        QTest::newRow("read -v twice, as -vv") << QStringList{"read", "-v", "--verbose"} << v;
        pa.profile.yes = true;
        QTest::newRow("profile apply --yes")
            << QStringList{"profile", "apply", "meter.json", "--address", "20", "--yes"} << pa;
    }
}

void TstConsoleArgs::accepted() {
    QFETCH(QStringList, line);
    QFETCH(ConsoleArgs, expected);
    // The parser expects the program's name first, as in argv, so it is put before each row's
    // words.
    const ParseOutcome out = parseCommandLine(QStringList{"kv4870"} + line);
    // On failure this prints the parser's own error line. It also ends the slot, so the
    // dereference below is not reached without arguments.
    QVERIFY2(out.args, qPrintable(out.text));
    QCOMPARE(out.exitCode, int(kExitDone));
    QVERIFY(*out.args == expected);
}

void TstConsoleArgs::refused_data() {
    QTest::addColumn<QStringList>("line");
    QTest::addColumn<QString>("message"); // the whole line on stderr

    QTest::newRow("no command") << QStringList{} << "kv4870: no command; see 'kv4870 --help'";
    QTest::newRow("unknown command")
        << QStringList{"reed"} << "kv4870: unknown command \"reed\"; see 'kv4870 --help'";
    // An unknown option is named without its dashes, but a missing value quotes the option as
    // "--port".
    QTest::newRow("unknown option")
        << QStringList{"read", "--colour"} << "kv4870: read: Unknown option 'colour'.";
    QTest::newRow("option without value")
        << QStringList{"read", "--port"} << "kv4870: read: Missing value after '--port'.";
    // The two switches contradict each other and neither wins over the other.
    QTest::newRow("quiet and verbose") << QStringList{"read", "-q", "-v"}
                                       << "kv4870: -q and -v ask for less and for more; give one";
    QTest::newRow("stray argument")
        << QStringList{"read", "now"} << "kv4870: read: unexpected argument \"now\"";
    QTest::newRow("port 0") << QStringList{"read", "--port", "0"}
                            << "kv4870: --port: expected a device path or a port number 1 to "
                               "16, got \"0\"";
    // Text that is a number is judged as a port number, so 17 is refused and not tried as a device
    // name.
    QTest::newRow("port 17") << QStringList{"read", "--port", "17"}
                             << "kv4870: --port: expected a device path or a port number 1 to "
                                "16, got \"17\"";
    QTest::newRow("baud 4800") << QStringList{"read", "--baud", "4800"}
                               << "kv4870: --baud: expected 9600 or 19200, got \"4800\"";
    QTest::newRow("stop bits 3") << QStringList{"read", "--stop-bits", "3"}
                                 << "kv4870: --stop-bits: expected 1 or 2, got \"3\"";
    // The address limit is 250. The message ends in a full-width exclamation mark, and since the
    // whole line is compared, an ordinary one would fail.
    QTest::newRow("address 251") << QStringList{"read", "--address", "251"}
                                 << "kv4870: --address: Address Range : 1~250！ (got 251)";
    QTest::newRow("format xml")
        << QStringList{"read", "--format", "xml"}
        << "kv4870: --format: expected text, json, csv or influx, got \"xml\"";
    // Format names must match in case, unlike the wiring names, where "3p3w 2ct" is accepted.
    QTest::newRow("format JSON (case)")
        << QStringList{"read", "--format", "JSON"}
        << "kv4870: --format: expected text, json, csv or influx, got \"JSON\"";
    // 0 itself is excluded but any fraction above it counts, up to 86400 s, which is one day.
    QTest::newRow("watch 0") << QStringList{"read", "--watch", "0"}
                             << "kv4870: --watch: expected seconds above 0 and up to 86400, got "
                                "\"0\"";
    // A set command that changes nothing is an error and not a silent success.
    QTest::newRow("nothing to set") << QStringList{"set"} << "kv4870: set: nothing to set";
    QTest::newRow("ct 2401") << QStringList{"set", "--ct", "2401"}
                             << "kv4870: --ct: CT Ratio Range : 1~2400！ (got 2401)";
    // 1.5 lies inside 1 to 2400 but is no whole number, and it gets the same message as a value
    // out of range. The PT ratio does take fractions.
    QTest::newRow("ct 1.5") << QStringList{"set", "--ct", "1.5"}
                            << "kv4870: --ct: CT Ratio Range : 1~2400！ (got 1.5)";
    QTest::newRow("pt 0.04") << QStringList{"set", "--pt", "0.04"}
                             << "kv4870: --pt: PT_Ratio Range : 0.1~6250！ (got 0.04)";
    QTest::newRow("pt2 without colon") << QStringList{"set", "--pt2", "380"}
                                       << "kv4870: --pt2: expected PRIMARY:SECONDARY, got \"380\"";
    // The text has the right form, so this is a separate check from the missing colon: a ratio
    // cannot be formed with 0 as its divisor.
    QTest::newRow("pt2 secondary 0")
        << QStringList{"set", "--pt2", "380:0"}
        << "kv4870: --pt2: PT Ratio 2 : secondary must not be 0 (got 380:0)";
    // The form is right but February has no 30th, so the date itself has to be checked and must
    // not roll over into March.
    QTest::newRow("time not a date")
        << QStringList{"set", "--time", "2026-02-30 10:00:00"}
        << "kv4870: --time: expected now, \"YYYY-MM-DD HH:MM:SS\" or YYYY-MM-DDTHH:MM:SS (2000 to "
           "2099), got \"2026-02-30 10:00:00\"";
    QTest::newRow("time before 2000")
        << QStringList{"set", "--time", "1999-12-31 23:59:59"}
        << "kv4870: --time: expected now, \"YYYY-MM-DD HH:MM:SS\" or YYYY-MM-DDTHH:MM:SS (2000 to "
           "2099), got \"1999-12-31 23:59:59\"";
    // The same time without the offset is accepted above. With one it is refused, not converted or
    // cut off.
    QTest::newRow("time ISO 8601 with an offset")
        << QStringList{"set", "--time", "2026-12-18T10:00:00+01:00"}
        << "kv4870: --time: expected now, \"YYYY-MM-DD HH:MM:SS\" or YYYY-MM-DDTHH:MM:SS (2000 to "
           "2099), got \"2026-12-18T10:00:00+01:00\"";
    QTest::newRow("wiring 3P5W")
        << QStringList{"set", "--wiring", "3P5W"}
        << "kv4870: --wiring: expected one of Auto, 1P2W, 1P3W, 3P3W 2CT, 3P3W 3CT, 3P4W, got "
           "\"3P5W\"";
    // Item codes have gaps: 11 falls between 0..10 and 12, so a plain check against the highest
    // code would let it through.
    QTest::newRow("display item 11")
        << QStringList{"set", "--display", "5=11"}
        << "kv4870: --display: expected POSITION=ITEM, position 1 to 50, item one of 0..10, 12, "
           "101..140, got \"5=11\"";
    QTest::newRow("display position 51")
        << QStringList{"set", "--display", "51=1"}
        << "kv4870: --display: expected POSITION=ITEM, position 1 to 50, item one of 0..10, 12, "
           "101..140, got \"51=1\"";
    // One below the lowest choice; the index would come out as -1.
    QTest::newRow("scroll 2") << QStringList{"set", "--scroll", "2"}
                              << "kv4870: --scroll: expected seconds 3 to 15, got \"2\"";
    QTest::newRow("group1 counter 13")
        << QStringList{"set", "--group1", "13,15"}
        << "kv4870: --group1: data counter must be 1 to 12 (expected COUNTER,INTERVAL[,CHANNEL...] "
           "with up to 12 channels), got \"13,15\"";
    // Group 2 takes 8 channels and group 1 takes 12, so these nine would be accepted for --group1.
    QTest::newRow("group2 nine channels")
        << QStringList{"set", "--group2", "8,15,1,2,3,4,5,6,7,8,9"}
        << "kv4870: --group2: wrong number of values (expected COUNTER,INTERVAL[,CHANNEL...] with "
           "up to 8 channels), got \"8,15,1,2,3,4,5,6,7,8,9\"";
    QTest::newRow("group1 interval 20")
        << QStringList{"set", "--group1", "8,20"}
        << "kv4870: --group1: interval must be one of 1, 5, 10, 15, 30, 60 (expected "
           "COUNTER,INTERVAL[,CHANNEL...] with up to 12 channels), got \"8,20\"";
    // Channels are counted from 1 in the message: in 8,15,1,15 the first is 1 and the second is
    // 15, above the highest code of 14.
    QTest::newRow("group1 channel 15")
        << QStringList{"set", "--group1", "8,15,1,15"}
        << "kv4870: --group1: channel 2 must be an item code 1 to 14 (expected "
           "COUNTER,INTERVAL[,CHANNEL...] with up to 12 channels), got \"8,15,1,15\"";
    QTest::newRow("new address 0") << QStringList{"set", "--new-address", "0"}
                                   << "kv4870: --new-address: Address Range : 1~250！ (got 0)";
    QTest::newRow("meter's address 0 in set")
        << QStringList{"set", "--ct", "5", "--address", "0"}
        << "kv4870: --address: Address Range : 1~250！ (got 0)";
    // The message names the option as it was typed, old name included, so the user finds it on
    // their own command line.
    QTest::newRow("line address 0") << QStringList{"set", "--ct", "5", "--line-address", "0"}
                                    << "kv4870: --line-address: Address Range : 1~250！ (got 0)";
    // Refused and not settled by order, because 20 and 15 would name two different meters.
    QTest::newRow("old and new name of one option")
        << QStringList{"set", "--line-address", "20", "--address", "15", "--ct", "5"}
        << "kv4870: --line-address is the old name of --address, which says where the meter is; "
           "give one of them (the new setting is --new-address)";
    QTest::newRow("new baud 4800") << QStringList{"set", "--new-baud", "4800"}
                                   << "kv4870: --new-baud: expected 9600 or 19200, got \"4800\"";
    // The short and long forms count as one option, and the message uses the long name.
    QTest::newRow("short and long port") << QStringList{"read", "-p", "/dev/a", "--port", "/dev/b"}
                                         << "kv4870: --port given 2 times; give it once";
    QTest::newRow("timeout 5") << QStringList{"read", "--timeout", "5"}
                               << "kv4870: --timeout: expected milliseconds 10 to 60000, got \"5\"";
    // --from, --to and --out are missing too, but the bad value is what gets reported: values of
    // the line options are checked before required options.
    QTest::newRow("retries 0") << QStringList{"lp", "--retries", "0"}
                               << "kv4870: --retries: expected a count 1 to 20, got \"0\"";
    QTest::newRow("repeated address") << QStringList{"read", "--address", "15", "--address", "16"}
                                      << "kv4870: --address given 2 times; give it once";
    // All three are counted, the one written with an equals sign too, and the last one does not
    // win.
    QTest::newRow("repeated format")
        << QStringList{"read", "--format", "json", "--format=csv", "--format", "text"}
        << "kv4870: --format given 3 times; give it once";
    QTest::newRow("repeated out") << QStringList{"lp",    "--from", "1",     "--to", "2",
                                                 "--out", "a.csv",  "--out", "b.csv"}
                                  << "kv4870: --out given 2 times; give it once";
    QTest::newRow("clear without yes")
        << QStringList{"set", "--clear", "kwh"}
        << "kv4870: --clear kwh: Clear all total kWh？ Add --yes to confirm.";
    // The CT ratio alone would be fine, but the unconfirmed clear refuses the whole command, so
    // nothing is half done.
    QTest::newRow("clear group1 without yes")
        << QStringList{"set", "--ct", "5", "--clear", "group1"}
        << "kv4870: --clear group1: Clear Group1 Data？ Add --yes to confirm.";
    // --yes does not help with a name that is not known, and there is no word for clearing
    // everything at once.
    QTest::newRow("clear what") << QStringList{"set", "--clear", "all", "--yes"}
                                << "kv4870: --clear: expected kwh, group1 or group2, got \"all\"";
    QTest::newRow("lp without from")
        << QStringList{"lp", "--to", "5", "--out", "x"} << "kv4870: --from is required";
    QTest::newRow("lp from 0")
        << QStringList{"lp", "--from", "0", "--to", "5", "--out", "x"}
        << "kv4870: --from: Interval starting number must be a whole number from 1 to 65535";
    QTest::newRow("lp to 65536")
        << QStringList{"lp", "--from", "1", "--to", "65536", "--out", "x"}
        << "kv4870: --to: Interval final number must be a whole number from 1 to 65535";
    // Only a start above the end is refused, whatever the wording suggests: 7 to 7 is accepted in
    // the other table.
    QTest::newRow("lp from after to")
        << QStringList{"lp", "--from", "9", "--to", "5", "--out", "x"}
        << "kv4870: --from/--to: Interval starting number must less than final number！";
    QTest::newRow("lp without out")
        << QStringList{"lp", "--from", "1", "--to", "5"} << "kv4870: --out is required";
    QTest::newRow("lp group 3") << QStringList{"lp",   "--group", "3",     "--from", "1",
                                               "--to", "5",       "--out", "x"}
                                << "kv4870: --group: expected 1 or 2, got \"3\"";
    // Each command has its own formats. "long" belongs to export, and "design" is refused there in
    // turn.
    QTest::newRow("lp format long")
        << QStringList{"lp", "--from", "1", "--to", "5", "--out", "x", "--format", "long"}
        << "kv4870: --format: expected design or tidy, got \"long\"";
    QTest::newRow("scan range reversed")
        << QStringList{"scan", "--first-address", "20", "--last-address", "10"}
        << "kv4870: --first-address 20 is above --last-address 10";
    QTest::newRow("scan address 251")
        << QStringList{"scan", "--last-address", "251"}
        << "kv4870: --last-address: expected an address 1 to 250, got \"251\"";
    // One bad entry refuses the list; the good 9600 is not used alone.
    QTest::newRow("scan baud 4800")
        << QStringList{"scan", "--bauds", "9600,4800"}
        << "kv4870: --bauds: expected 9600, 19200 or 9600,19200, got \"9600,4800\"";
    // A repeated entry is refused, while the same two values in either order are accepted, as 2,1
    // is above.
    QTest::newRow("scan stop bits twice")
        << QStringList{"scan", "--stop-bits", "1,1"}
        << "kv4870: --stop-bits: expected 1, 2 or 1,2, got \"1,1\"";
    QTest::newRow("scan allowance 0")
        << QStringList{"scan", "--allowance", "0"}
        << "kv4870: --allowance: expected milliseconds 1 to 2000, got \"0\"";
    QTest::newRow("monitor format json") << QStringList{"monitor", "--format", "json"}
                                         << "kv4870: --format: expected text or csv, got \"json\"";
    QTest::newRow("monitor passes 0")
        << QStringList{"monitor", "--passes", "0"}
        << "kv4870: --passes: expected a count 1 to 1000000, got \"0\"";
    // --baud is not taken as a short form of --bauds: scan searches line speeds and is not told
    // one.
    QTest::newRow("scan has no line speed option")
        << QStringList{"scan", "--baud", "9600"} << "kv4870: scan: Unknown option 'baud'.";
    QTest::newRow("export without a file") << QStringList{"export"} << "kv4870: --in is required";
    QTest::newRow("export format design")
        << QStringList{"export", "--in", "a.csv", "--format", "design"}
        << "kv4870: --format: expected tidy or long, got \"design\"";
    // An absent action is reported like a wrong one, with empty quotes where the word would stand.
    QTest::newRow("profile without action")
        << QStringList{"profile"} << "kv4870: profile: expected save, diff or apply, got \"\"";
    QTest::newRow("profile save without out")
        << QStringList{"profile", "save"} << "kv4870: profile save: --out is required";
    QTest::newRow("profile diff without file")
        << QStringList{"profile", "diff"} << "kv4870: profile diff: expected one FILE";
    QTest::newRow("profile load") << QStringList{"profile", "load", "x.json"}
                                  << "kv4870: profile: expected save, diff or apply, got \"load\"";
    QTest::newRow("profile apply without file")
        << QStringList{"profile", "apply"} << "kv4870: profile apply: expected one FILE";
    QTest::newRow("profile apply with two files")
        << QStringList{"profile", "apply", "a.json", "b.json"}
        << "kv4870: profile apply: expected one FILE";
    // --yes and --force are known to the profile command as a whole, so it takes a check of the
    // action to refuse them where they have no meaning.
    QTest::newRow("profile diff --yes") << QStringList{"profile", "diff", "x.json", "--yes"}
                                        << "kv4870: profile: --yes is for apply";
    QTest::newRow("profile apply --force") << QStringList{"profile", "apply", "x.json", "--force"}
                                           << "kv4870: profile: --force is for save";
    // export works on a file, so the options that say where a meter is do not exist for it.
    QTest::newRow("export needs no meter") << QStringList{"export", "--in", "a.csv", "--port", "3"}
                                           << "kv4870: export: Unknown option 'port'.";
}

void TstConsoleArgs::refused() {
    QFETCH(QStringList, line);
    QFETCH(QString, message);
    const ParseOutcome out = parseCommandLine(QStringList{"kv4870"} + line);
    QVERIFY(!out.args);
    QCOMPARE(out.exitCode, int(kExitUsage));
    // The whole text is compared, so an added line feed or a second line would fail too.
    QCOMPARE(out.text, message);
}

void TstConsoleArgs::help_data() {
    QTest::addColumn<QStringList>("line");
    QTest::addColumn<QString>("usage");
    // Pieces that must occur somewhere in the text, so the help may be reworded around them.
    QTest::addColumn<QStringList>("mentions");
    QTest::newRow("main") << QStringList{"--help"} << "Usage: kv4870 <command> [options]"
                          << QStringList{"read", "set", "lp", "Exit codes", "--version"};
    // KV_VERSION has to be a string literal, since it is joined to the name at compile time.
    QTest::newRow("version") << QStringList{"--version"} << "kv4870 " KV_VERSION << QStringList{};
    QTest::newRow("read") << QStringList{"read", "--help"} << "Usage: kv4870 read [options]"
                          << QStringList{"--port", "--format", "--watch", "Exit codes"};
    QTest::newRow("set") << QStringList{"set", "-h"} << "Usage: kv4870 set [options]"
                         << QStringList{"--ct", "--group1", "--new-baud", "--address", "--yes"};
    QTest::newRow("help CMD") << QStringList{"help", "scan"} << "Usage: kv4870 scan [options]"
                              << QStringList{"--allowance", "--first-address"};
    QTest::newRow("version") << QStringList{"--version"} << "kv4870 " KV_VERSION << QStringList{};
    QTest::newRow("version, short") << QStringList{"-V"} << "kv4870 " KV_VERSION << QStringList{};
    // The command list is aligned on its longest name.
    QTest::newRow("main, aligned")
        << QStringList{"help"} << "Usage: kv4870 <command> [options]"
        << QStringList{"\n  read     One poll pass", "\n  monitor  Poll as", "\n  export   Turn"};
    // --from 0 is refused on its own, so help has to be looked for before the values are checked.
    // It works at the end of the line as well.
    QTest::newRow("lp, help wins over a bad value")
        << QStringList{"lp", "--from", "0", "--help"} << "Usage: kv4870 lp [options]"
        << QStringList{"--resume", "--out", "SIGINT"};
}

void TstConsoleArgs::help() {
    QFETCH(QStringList, line);
    QFETCH(QString, usage);
    QFETCH(QStringList, mentions);
    const ParseOutcome out = parseCommandLine(QStringList{"kv4870"} + line);
    // No arguments together with kExitDone means there is text to print and no command to run.
    QVERIFY(!out.args);
    QCOMPARE(out.exitCode, int(kExitDone));
    QCOMPARE(out.text.section(u'\n', 0, 0), usage);
    for (const QString& m : mentions)
        QVERIFY2(out.text.contains(m), qPrintable(m));
}

void TstConsoleArgs::helpOptionsOfAHelpText() {
    // A small made-up help text with the awkward cases: a value in angle brackets, a description
    // that runs on to a second line, an option without a short name, and text after the list that
    // must not be read as an option.
    const QString help = "Usage: kv4870 x [options]\nSummary.\n\nOptions:\n"
                         "  -h, --help          Show this help.\n"
                         "  -p, --port <DEV|N>  Device path, or port number 1..16 (default\n"
                         "                      3).\n"
                         "  --resume            Continue.\n\nTail.\n";
    // The angle brackets are dropped from the value's name, and the wrapped "(default" and "3)."
    // are joined with one space.
    const QList<HelpOption> expected{
        {{"-h", "--help"}, "", "Show this help."},
        {{"-p", "--port"}, "DEV|N", "Device path, or port number 1..16 (default 3)."},
        {{"--resume"}, "", "Continue."}};
    QCOMPARE(helpOptions(help), expected);
}

// Every option of every command's --help is in its man page and in both
// completions, and nothing else is: they are made from the help itself.
void TstConsoleArgs::manPagesAndCompletionsFollowTheHelp() {
    const QString bash = bashCompletion();
    const QString zsh = zshCompletion();
    // The order counts as well as the names.
    QCOMPARE(commandNames(),
             (QStringList{"read", "set", "lp", "scan", "monitor", "export", "profile"}));
    for (const QString& c : commandNames()) {
        const QList<HelpOption> options = helpOptions(commandHelpText(c));
        // Guards the loops below: with no options found they would check nothing and still pass.
        // Every command has at least three.
        QVERIFY2(options.size() >= 3, qPrintable(c));
        const QString page = manPage(c);
        // roff reads a bare hyphen as one that may be typeset differently, so names carry "\-";
        // the title for read is KV4870\-READ.
        QVERIFY2(page.startsWith(".TH KV4870\\-" + c.toUpper() + " 1 "), qPrintable(page));
        QStringList words;
        for (const HelpOption& o : options) {
            for (const QString& n : o.names) {
                QString roff = n;
                roff.replace("-", "\\-");
                QVERIFY2(page.contains("\\fB" + roff + "\\fR"), qPrintable(c + ' ' + n));
                words << n;
            }
        }
        // The whole word list is compared from quote to quote, so an option too many fails just
        // like one missing or out of order.
        QVERIFY2(bash.contains("        " + c + ") words=\"" + words.join(' ') + "\" ;;\n"),
                 qPrintable(c));
        QVERIFY2(zsh.contains("        " + c + ") compadd -- " + words.join(' ') + " ;;\n"),
                 qPrintable(c));
        // An empty name asks for the program's main page, which must list every command.
        QVERIFY2(manPage({}).contains(".B " + c + "\n"), qPrintable(c));
    }
    // An unknown name gives an empty page, not the main one.
    QVERIFY(manPage("nothing").isEmpty());
}

void TstConsoleArgs::bashCompletesCommandsAndOptions_data() {
    QTest::addColumn<QStringList>("words"); // the command line so far, the word completed last
    QTest::addColumn<QString>("offered");
    QTest::newRow("commands") << QStringList{"kv4870", "s"} << "set scan";
    // Both options that begin with --re are offered, in the order of the help text and not of the
    // alphabet.
    QTest::newRow("lp options") << QStringList{"kv4870", "lp", "--re"} << "--retries --resume";
    QTest::newRow("set's new line settings")
        << QStringList{"kv4870", "set", "--new-"} << "--new-address --new-baud --new-stop-bits";
    // A single dash with a letter matches only itself; --port is not offered for -p.
    QTest::newRow("short option") << QStringList{"kv4870", "read", "-p"} << "-p";
}

void TstConsoleArgs::bashCompletesCommandsAndOptions() {
    QFETCH(QStringList, words);
    QFETCH(QString, offered);
    // The slot needs a real bash, so where there is none it is reported as skipped and not as
    // failed.
    if (QStandardPaths::findExecutable("bash").isEmpty()) QSKIP("no bash here");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile script(dir.filePath("kv4870"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(bashCompletion().toUtf8());
    // Closing writes out what is still buffered. bash opens the file by name and might otherwise
    // read an incomplete script.
    script.close();
    QStringList quoted;
    for (const QString& w : words)
        quoted << "'" + w + "'";
    QProcess bash;
    // bash sets COMP_WORDS and COMP_CWORD itself when Tab is pressed; here they are set by hand
    // and the completion function is called directly. The index is that of the last word, so
    // "kv4870 lp --re" gives 2. The offers come back in COMPREPLY and are printed on one line with
    // spaces between them.
    bash.start("bash", {"-c", QString("source '%1'; COMP_WORDS=(%2); COMP_CWORD=%3; _kv4870; "
                                      "echo \"${COMPREPLY[*]}\"")
                                  .arg(script.fileName(), quoted.join(' '))
                                  .arg(words.size() - 1)});
    QVERIFY(bash.waitForFinished());
    // trimmed() takes off the line feed that echo adds.
    QCOMPARE(QString::fromUtf8(bash.readAllStandardOutput()).trimmed(), offered);
}

// Runs with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(TstConsoleArgs)
#include "tst_console_args.moc"

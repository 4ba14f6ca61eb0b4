#include "console/console_args.h"

#include "console/console_docs.h"
#include "console/exit_codes.h"
#include "loadprofile/lp_download_texts.h"
#include "meter/meter_code_texts.h"
#include "settings/input_checks.h"
#include "settings/setting_lists.h"
#include "settings/setting_values.h"

#include <QCommandLineParser>
#include <algorithm>
#include <functional>

namespace kv::console {

namespace {

constexpr int kMaxPortNumber = 16; // the window's port list
constexpr int kMaxInterval = 65535;

const QString kProgram = QStringLiteral("kv4870");

struct Failure {
    QString text;
};

// A whole decimal number, nothing else around it.
std::optional<int> wholeNumber(const QString& text, int low, int high) {
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    if (!ok || n < low || n > high || text.trimmed() != text) return std::nullopt;
    return n;
}

// The window's range message as it is, then what was given.
QString gotText(const QString& message, const QString& given) {
    return QStringLiteral("%1 (got %2)").arg(message.trimmed(), given);
}

std::optional<int> indexIn(const QStringList& list, const QString& text) {
    for (int i = 0; i < list.size(); ++i)
        if (list[i].compare(text, Qt::CaseInsensitive) == 0) return i;
    return std::nullopt;
}

// The short names of the common options, the same in every command.
QStringList optionNames(const QString& name) {
    static const QList<std::pair<QString, QString>> kShort{
        {QStringLiteral("port"), QStringLiteral("p")},
        {QStringLiteral("address"), QStringLiteral("a")},
        {QStringLiteral("baud"), QStringLiteral("b")},
        {QStringLiteral("format"), QStringLiteral("f")},
        {QStringLiteral("out"), QStringLiteral("o")}};
    for (const auto& [full, letter] : kShort)
        if (full == name || letter == name) return {letter, full};
    return {name};
}

QCommandLineOption valueOption(const QString& name, const QString& help, const QString& value) {
    return QCommandLineOption(optionNames(name), help, value);
}

void addValueOption(QCommandLineParser& p, const char* name, const char* help, const char* value) {
    p.addOption(valueOption(QString::fromLatin1(name), QString::fromUtf8(help),
                            QString::fromLatin1(value)));
}

// Where the meter is, the same in every command.
void addLineOptions(QCommandLineParser& p) {
    p.addOption(valueOption(QStringLiteral("port"),
                            QStringLiteral("Device path, or port number 1..16 (default 3)."),
                            QStringLiteral("DEV|N")));
    p.addOption(valueOption(QStringLiteral("baud"),
                            QStringLiteral("Line speed 9600 or 19200 (default 19200)."),
                            QStringLiteral("BAUD")));
    p.addOption(valueOption(QStringLiteral("stop-bits"),
                            QStringLiteral("Stop bits 1 or 2 (default 1)."), QStringLiteral("S")));
    p.addOption(valueOption(QStringLiteral("address"),
                            QStringLiteral("The meter's slave address 1..250 (default 15)."),
                            QStringLiteral("A")));
    p.addOption(valueOption(QStringLiteral("timeout"),
                            QStringLiteral("Wait for a reply, 10..60000 ms (default 2000)."),
                            QStringLiteral("MS")));
    p.addOption(valueOption(QStringLiteral("retries"),
                            QStringLiteral("Requests sent before giving up, 1..20 (default 5); "
                                           "given, an exception reply is tried again too "
                                           "(by default it is final at once)."),
                            QStringLiteral("N")));
}

// The names `set` gave the line options before --address, --baud and
// --stop-bits said where the meter is there too; accepted with a note.
const char* const kOldLineOptions[] = {"baud", "stop-bits", "address"};

void addOldLineOptions(QCommandLineParser& p) {
    for (const char* name : kOldLineOptions) {
        QCommandLineOption o(QStringList{QStringLiteral("line-") + QString::fromLatin1(name)},
                             QStringLiteral("Old name of --%1.").arg(QString::fromLatin1(name)),
                             QStringLiteral("V"));
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        p.addOption(o);
    }
}

std::optional<Failure> readPortOption(const QCommandLineParser& p, LineArgs& line) {
    if (p.isSet(QStringLiteral("port"))) {
        const QString port = p.value(QStringLiteral("port"));
        if (const auto n = wholeNumber(port, 1, kMaxPortNumber)) {
            line.portNumber = *n;
        } else if (!port.isEmpty() && !port.at(0).isDigit()) {
            line.device = port;
        } else {
            return Failure{QStringLiteral("--port: expected a device path or a port number 1 to "
                                          "16, got \"%1\"")
                               .arg(port)};
        }
    }
    return std::nullopt;
}

// The value of option `name`, or of its old name "line-" + name when
// `oldNames` is set (with a note); nothing when neither is given.
// `given` is the name the value came with.
std::optional<QString> lineValue(const QCommandLineParser& p, const QString& name, bool oldNames,
                                 QStringList& notes, std::optional<Failure>& failure,
                                 QString& given) {
    const QString old = QStringLiteral("line-") + name;
    given = oldNames && p.isSet(old) ? old : name;
    const bool oldSet = oldNames && p.isSet(old);
    if (oldSet && p.isSet(name)) {
        failure = Failure{QStringLiteral("--%1 is the old name of --%2, which says where the meter "
                                         "is; give one of them (the new setting is --new-%2)")
                              .arg(old, name)};
        return std::nullopt;
    }
    if (oldSet) {
        notes << QStringLiteral("note: --%1 is now --%2 (where the meter is); the old name goes "
                                "in a later release")
                     .arg(old, name);
        return p.value(old);
    }
    if (p.isSet(name)) return p.value(name);
    return std::nullopt;
}

std::optional<Failure> readLineOptions(const QCommandLineParser& p, LineArgs& line,
                                       QStringList& notes, bool oldNames = false) {
    if (auto f = readPortOption(p, line)) return f;
    std::optional<Failure> failure;
    QString given;
    if (const auto v = lineValue(p, QStringLiteral("baud"), oldNames, notes, failure, given)) {
        if (*v != QStringLiteral("9600") && *v != QStringLiteral("19200"))
            return Failure{
                QStringLiteral("--%1: expected 9600 or 19200, got \"%2\"").arg(given, *v)};
        line.baud = v->toInt();
    }
    if (failure) return failure;
    if (const auto v = lineValue(p, QStringLiteral("stop-bits"), oldNames, notes, failure, given)) {
        const auto n = wholeNumber(*v, 1, 2);
        if (!n) return Failure{QStringLiteral("--%1: expected 1 or 2, got \"%2\"").arg(given, *v)};
        line.stopBits = *n;
    }
    if (failure) return failure;
    if (const auto v = lineValue(p, QStringLiteral("address"), oldNames, notes, failure, given)) {
        const CheckResult<std::uint16_t> c = checkModbusAddress(*v);
        if (!c.accepted)
            return Failure{QStringLiteral("--%1: %2").arg(given, gotText(c.message, *v))};
        line.address = c.value;
    }
    if (failure) return failure;
    if (p.isSet(QStringLiteral("timeout"))) {
        const auto n = wholeNumber(p.value(QStringLiteral("timeout")), 10, 60000);
        if (!n)
            return Failure{
                QStringLiteral("--timeout: expected milliseconds 10 to 60000, got \"%1\"")
                    .arg(p.value(QStringLiteral("timeout")))};
        line.timeoutMs = *n;
    }
    if (p.isSet(QStringLiteral("retries"))) {
        const auto n = wholeNumber(p.value(QStringLiteral("retries")), 1, 20);
        if (!n)
            return Failure{QStringLiteral("--retries: expected a count 1 to 20, got \"%1\"")
                               .arg(p.value(QStringLiteral("retries")))};
        line.attempts = *n;
        line.retryExceptions = true;
    }
    return std::nullopt;
}

QString usageLine(const QString& command) {
    return QStringLiteral("Usage: %1 %2 [options]\n").arg(kProgram, command);
}

// The parser's own help text with the program's usage line.
QString helpText(const QCommandLineParser& p, const QString& command, const QString& tail) {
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

// --- read ---------------------------------------------------------------

std::optional<Failure> readReadOptions(const QCommandLineParser& p, ReadArgs& read) {
    if (p.isSet(QStringLiteral("format"))) {
        static const QStringList kFormats{QStringLiteral("text"), QStringLiteral("json"),
                                          QStringLiteral("csv"), QStringLiteral("influx")};
        const QString v = p.value(QStringLiteral("format"));
        const auto i = indexIn(kFormats, v);
        if (!i || kFormats[*i] != v)
            return Failure{
                QStringLiteral("--format: expected text, json, csv or influx, got \"%1\"").arg(v)};
        read.format = static_cast<ReadFormat>(*i);
    }
    if (p.isSet(QStringLiteral("watch"))) {
        bool ok = false;
        const QString v = p.value(QStringLiteral("watch"));
        const double s = v.toDouble(&ok);
        if (!ok || !(s > 0) || s > 86400)
            return Failure{QStringLiteral("--watch: expected seconds above 0 and up to 86400, got "
                                          "\"%1\"")
                               .arg(v)};
        read.watchSeconds = s;
    }
    return std::nullopt;
}

// --- set ----------------------------------------------------------------

std::optional<Failure> checkGroupList(const QString& option, const QString& text, int channels,
                                      QStringList& out) {
    const QStringList parts = text.split(u',');
    const auto fail = [&](const QString& why) {
        return Failure{QStringLiteral("--%1: %2 (expected COUNTER,INTERVAL[,CHANNEL...] with up to "
                                      "%3 channels), got \"%4\"")
                           .arg(option, why)
                           .arg(channels)
                           .arg(text)};
    };
    if (parts.size() < 2 || parts.size() > 2 + channels)
        return fail(QStringLiteral("wrong number of values"));
    if (!wholeNumber(parts[0], 1, channels))
        return fail(QStringLiteral("data counter must be 1 to %1").arg(channels));
    QStringList intervals;
    for (const int minutes : kLpIntervalMinutes)
        intervals << QString::number(minutes);
    if (!intervals.contains(parts[1]))
        return fail(
            QStringLiteral("interval must be one of %1").arg(intervals.join(QStringLiteral(", "))));
    for (int i = 2; i < parts.size(); ++i)
        if (!wholeNumber(parts[i], 1, 14))
            return fail(QStringLiteral("channel %1 must be an item code 1 to 14").arg(i - 1));
    out = parts;
    return std::nullopt;
}

std::optional<Failure> readSetOptions(const QCommandLineParser& p, SetArgs& set) {
    const auto value = [&p](const char* name) { return p.value(QString::fromLatin1(name)); };
    const auto isSet = [&p](const char* name) { return p.isSet(QString::fromLatin1(name)); };
    if (isSet("ct")) {
        const CheckResult<std::uint16_t> c = checkCtRatio(value("ct"));
        if (!c.accepted) return Failure{QStringLiteral("--ct: ") + gotText(c.message, value("ct"))};
        set.ct = value("ct");
    }
    if (isSet("pt")) {
        const CheckResult<std::uint16_t> c = checkPtRatio(value("pt"));
        if (!c.accepted) return Failure{QStringLiteral("--pt: ") + gotText(c.message, value("pt"))};
        set.pt = value("pt");
    }
    if (isSet("pt2")) {
        const QStringList parts = value("pt2").split(u':');
        if (parts.size() != 2)
            return Failure{
                QStringLiteral("--pt2: expected PRIMARY:SECONDARY, got \"%1\"").arg(value("pt2"))};
        const CheckResult<double> c = checkPtRatio2(parts[0], parts[1]);
        if (!c.accepted)
            return Failure{QStringLiteral("--pt2: ") + gotText(c.message, value("pt2"))};
        set.pt2 = std::pair{parts[0], parts[1]};
    }
    if (isSet("time")) {
        const QString t = value("time");
        if (t == QStringLiteral("now")) {
            set.timeNow = true;
        } else {
            // "2026-12-18 10:00:00" or ISO 8601 "2026-12-18T10:00:00", the meter's own time.
            QDateTime dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (!dt.isValid())
                dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
            // The meter keeps the year of the century.
            if (!dt.isValid() || dt.date().year() < 2000 || dt.date().year() > 2099)
                return Failure{QStringLiteral("--time: expected now, \"YYYY-MM-DD HH:MM:SS\" or "
                                              "YYYY-MM-DDTHH:MM:SS (2000 to 2099), got \"%1\"")
                                   .arg(t)};
            set.time = dt;
        }
    }
    if (isSet("wiring")) {
        const auto i = indexIn(wiringSettingTexts(), value("wiring"));
        if (!i)
            return Failure{
                QStringLiteral("--wiring: expected one of %1, got \"%2\"")
                    .arg(wiringSettingTexts().join(QStringLiteral(", ")), value("wiring"))};
        set.wiringIndex = *i;
    }
    for (const QString& d : p.values(QStringLiteral("display"))) {
        const QStringList parts = d.split(u'=');
        const auto position = parts.size() == 2 ? wholeNumber(parts[0], 1, 50) : std::nullopt;
        const auto item = parts.size() == 2 ? wholeNumber(parts[1], 0, 0xFFFF) : std::nullopt;
        if (!position || !item || !isDisplayItemCode(*item))
            return Failure{QStringLiteral("--display: expected POSITION=ITEM, position 1 to 50, "
                                          "item one of 0..10, 12, 101..140, got \"%1\"")
                               .arg(d)};
        set.displayItems.append({*position - 1, parts[1]});
    }
    if (isSet("scroll")) {
        const auto s = wholeNumber(value("scroll"), 3, 15);
        if (!s)
            return Failure{QStringLiteral("--scroll: expected seconds 3 to 15, got \"%1\"")
                               .arg(value("scroll"))};
        set.scrollIndex = *s - 3;
    }
    for (int g = 1; g <= 2; ++g) {
        const QString name = QStringLiteral("group%1").arg(g);
        if (!p.isSet(name)) continue;
        QStringList list;
        if (auto f = checkGroupList(name, p.value(name), g == 1 ? 12 : 8, list)) return f;
        (g == 1 ? set.group1 : set.group2) = list;
    }
    if (isSet("new-address")) {
        const CheckResult<std::uint16_t> c = checkModbusAddress(value("new-address"));
        if (!c.accepted)
            return Failure{QStringLiteral("--new-address: ") +
                           gotText(c.message, value("new-address"))};
        set.address = value("new-address");
    }
    if (isSet("new-baud")) {
        const auto i =
            indexIn({QStringLiteral("9600"), QStringLiteral("19200")}, value("new-baud"));
        if (!i)
            return Failure{QStringLiteral("--new-baud: expected 9600 or 19200, got \"%1\"")
                               .arg(value("new-baud"))};
        set.baudIndex = *i;
    }
    if (isSet("new-stop-bits")) {
        const auto n = wholeNumber(value("new-stop-bits"), 1, 2);
        if (!n)
            return Failure{QStringLiteral("--new-stop-bits: expected 1 or 2, got \"%1\"")
                               .arg(value("new-stop-bits"))};
        set.stopBitsIndex = *n - 1;
    }
    for (const QString& c : p.values(QStringLiteral("clear"))) {
        if (c == QStringLiteral("kwh"))
            set.clearKwh = true;
        else if (c == QStringLiteral("group1"))
            set.clearGroup1 = true;
        else if (c == QStringLiteral("group2"))
            set.clearGroup2 = true;
        else
            return Failure{
                QStringLiteral("--clear: expected kwh, group1 or group2, got \"%1\"").arg(c)};
    }
    set.yes = isSet("yes");
    if (!set.writesSomething()) return Failure{QStringLiteral("set: nothing to set")};
    const auto unconfirmed = [&](bool clear, const QString& question, const char* what) {
        return clear && !set.yes ? std::optional<Failure>{Failure{
                                       QStringLiteral("--clear %1: %2 Add --yes to confirm.")
                                           .arg(QString::fromLatin1(what), question)}}
                                 : std::nullopt;
    };
    if (auto f = unconfirmed(set.clearKwh, kClearKwhQuestion, "kwh")) return f;
    if (auto f = unconfirmed(set.clearGroup1, kClearGroup1Question, "group1")) return f;
    if (auto f = unconfirmed(set.clearGroup2, kClearGroup2Question, "group2")) return f;
    return std::nullopt;
}

// --- lp -----------------------------------------------------------------

std::optional<Failure> readLpOptions(const QCommandLineParser& p, LpArgs& lp) {
    if (p.isSet(QStringLiteral("group"))) {
        const auto g = wholeNumber(p.value(QStringLiteral("group")), 1, 2);
        if (!g)
            return Failure{QStringLiteral("--group: expected 1 or 2, got \"%1\"")
                               .arg(p.value(QStringLiteral("group")))};
        lp.group = *g;
    }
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
    if (lp.from > lp.to) return Failure{QStringLiteral("--from/--to: ") + kLpOrderError};
    lp.out = p.value(QStringLiteral("out"));
    if (lp.out.isEmpty()) return Failure{QStringLiteral("--out is required")};
    if (p.isSet(QStringLiteral("format"))) {
        const QString f = p.value(QStringLiteral("format"));
        if (f != QStringLiteral("design") && f != QStringLiteral("tidy"))
            return Failure{QStringLiteral("--format: expected design or tidy, got \"%1\"").arg(f)};
        lp.tidy = f == QStringLiteral("tidy");
    }
    lp.resume = p.isSet(QStringLiteral("resume"));
    return std::nullopt;
}

// --- scan ---------------------------------------------------------------

// "9600,19200" -> the values, each one of `allowed`, none twice.
std::optional<QList<int>> valueList(const QString& text, const QList<int>& allowed) {
    QList<int> out;
    for (const QString& part : text.split(u',')) {
        const auto n = wholeNumber(part, 0, 1 << 30);
        if (!n || !allowed.contains(*n) || out.contains(*n)) return std::nullopt;
        out << *n;
    }
    return out;
}

std::optional<Failure> readScanOptions(const QCommandLineParser& p, ScanArgs& scan) {
    const auto address = [&p](const char* name, int& into) -> std::optional<Failure> {
        const QString option = QString::fromLatin1(name);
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
    if (scan.firstAddress > scan.lastAddress)
        return Failure{QStringLiteral("--first-address %1 is above --last-address %2")
                           .arg(scan.firstAddress)
                           .arg(scan.lastAddress)};
    if (p.isSet(QStringLiteral("bauds"))) {
        const auto v = valueList(p.value(QStringLiteral("bauds")), {9600, 19200});
        if (!v)
            return Failure{QStringLiteral("--bauds: expected 9600, 19200 or 9600,19200, got \"%1\"")
                               .arg(p.value(QStringLiteral("bauds")))};
        scan.bauds = *v;
    }
    if (p.isSet(QStringLiteral("stop-bits"))) {
        const auto v = valueList(p.value(QStringLiteral("stop-bits")), {1, 2});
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
        scan.allowanceMs = *n;
    }
    if (p.isSet(QStringLiteral("format"))) {
        const QString f = p.value(QStringLiteral("format"));
        if (f != QStringLiteral("text") && f != QStringLiteral("json"))
            return Failure{QStringLiteral("--format: expected text or json, got \"%1\"").arg(f)};
        scan.json = f == QStringLiteral("json");
    }
    return std::nullopt;
}

// --- monitor ------------------------------------------------------------

std::optional<Failure> readMonitorOptions(const QCommandLineParser& p, MonitorArgs& m) {
    if (p.isSet(QStringLiteral("format"))) {
        const QString f = p.value(QStringLiteral("format"));
        if (f != QStringLiteral("text") && f != QStringLiteral("csv"))
            return Failure{QStringLiteral("--format: expected text or csv, got \"%1\"").arg(f)};
        m.csv = f == QStringLiteral("csv");
    }
    if (p.isSet(QStringLiteral("passes"))) {
        const auto n = wholeNumber(p.value(QStringLiteral("passes")), 1, 1000000);
        if (!n)
            return Failure{QStringLiteral("--passes: expected a count 1 to 1000000, got \"%1\"")
                               .arg(p.value(QStringLiteral("passes")))};
        m.passes = *n;
    }
    return std::nullopt;
}

// --- export -------------------------------------------------------------

std::optional<Failure> readExportOptions(const QCommandLineParser& p, ExportArgs& e) {
    if (!p.isSet(QStringLiteral("in"))) return Failure{QStringLiteral("--in is required")};
    e.in = p.value(QStringLiteral("in"));
    if (p.isSet(QStringLiteral("format"))) {
        const QString f = p.value(QStringLiteral("format"));
        if (f != QStringLiteral("tidy") && f != QStringLiteral("long"))
            return Failure{QStringLiteral("--format: expected tidy or long, got \"%1\"").arg(f)};
        e.longFormat = f == QStringLiteral("long");
    }
    e.outBase = p.value(QStringLiteral("out"));
    e.force = p.isSet(QStringLiteral("force"));
    return std::nullopt;
}

// --- profile ------------------------------------------------------------

// "save --out FILE", "diff FILE" or "apply FILE" (the action and the file
// are the positional arguments after the command).
std::optional<Failure> readProfileOptions(const QCommandLineParser& p, ProfileArgs& pr) {
    const QStringList words = p.positionalArguments();
    const QString action = words.value(0);
    if (action == QStringLiteral("save")) {
        pr.action = ProfileAction::Save;
        if (words.size() > 1)
            return Failure{QStringLiteral("profile save: unexpected argument \"%1\" (the file "
                                          "goes with --out)")
                               .arg(words[1])};
        pr.file = p.value(QStringLiteral("out"));
        if (pr.file.isEmpty()) return Failure{QStringLiteral("profile save: --out is required")};
    } else if (action == QStringLiteral("diff")) {
        pr.action = ProfileAction::Diff;
        if (words.size() != 2) return Failure{QStringLiteral("profile diff: expected one FILE")};
        if (p.isSet(QStringLiteral("out")))
            return Failure{QStringLiteral("profile diff: --out is for save")};
        pr.file = words[1];
    } else if (action == QStringLiteral("apply")) {
        pr.action = ProfileAction::Apply;
        if (words.size() != 2) return Failure{QStringLiteral("profile apply: expected one FILE")};
        if (p.isSet(QStringLiteral("out")))
            return Failure{QStringLiteral("profile apply: --out is for save")};
        pr.file = words[1];
    } else {
        return Failure{
            QStringLiteral("profile: expected save, diff or apply, got \"%1\"").arg(action)};
    }
    pr.force = p.isSet(QStringLiteral("force"));
    pr.yes = p.isSet(QStringLiteral("yes"));
    if (pr.force && pr.action != ProfileAction::Save)
        return Failure{QStringLiteral("profile: --force is for save")};
    if (pr.yes && pr.action != ProfileAction::Apply)
        return Failure{QStringLiteral("profile: --yes is for apply")};
    return std::nullopt;
}

struct CommandSpec {
    const char* name;
    const char* summary;
    std::function<void(QCommandLineParser&)> options;
    std::function<std::optional<Failure>(const QCommandLineParser&, ConsoleArgs&)> read;
    const char* tail;
};

const QList<CommandSpec>& commands() {
    static const QList<CommandSpec> kCommands{
        {"read", "One poll pass of the nine reads, printed with the window's names and formats.",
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
             if (auto f = readLineOptions(p, a.line, a.notes)) return f;
             return readReadOptions(p, a.read);
         },
         "\nA pass that fails names what failed on stderr. Without --watch it prints\n"
         "nothing on stdout; with --watch its record says complete false (json, csv,\n"
         "influx: null for what it did not bring) and the next pass tries again. A\n"
         "removed adapter is opened again at a back-off of 1 s doubling to 30 s.\n"},
        {"set", "Setting writes, each verified by reading it back.",
         [](QCommandLineParser& p) {
             addLineOptions(p);
             addOldLineOptions(p);
             const auto add = [&p](const char* name, const char* help, const char* value) {
                 addValueOption(p, name, help, value);
             };
             add("ct", "CT ratio 1..2400.", "N");
             add("pt", "PT ratio 1, 0.1..6250.", "N");
             add("pt2", "PT ratio 2 as primary:secondary, e.g. 380:110.", "P:S");
             add("time", "The meter clock: now, \"YYYY-MM-DD HH:MM:SS\" or YYYY-MM-DDTHH:MM:SS.",
                 "T");
             add("wiring", "Auto, 1P2W, 1P3W, \"3P3W 2CT\", \"3P3W 3CT\" or 3P4W.", "W");
             add("display", "Display position 1..50 = item code (repeatable).", "P=I");
             add("scroll", "Scroll time, 3..15 seconds.", "S");
             add("group1", "Group 1: data counter 1..12, interval, channel codes 1..14.",
                 "DC,INT,CH...");
             add("group2", "Group 2: data counter 1..8, interval, channel codes 1..14.",
                 "DC,INT,CH...");
             add("new-address", "New slave address 1..250.", "A");
             add("new-baud", "New line speed 9600 or 19200 (the port follows).", "BAUD");
             add("new-stop-bits", "New stop bits 1 or 2 (the port follows).", "S");
             add("clear", "Clear kwh, group1 or group2 (repeatable; needs --yes).", "WHAT");
             p.addOption(QCommandLineOption(QStringList{QStringLiteral("yes")},
                                            QStringLiteral("Confirm clears and a new data counter "
                                                           "(which deletes the group's data).")));
         },
         [](const QCommandLineParser& p, ConsoleArgs& a) -> std::optional<Failure> {
             a.command = Command::Set;
             if (auto f = readLineOptions(p, a.line, a.notes, true)) return f;
             return readSetOptions(p, a.set);
         },
         "\nThe meter is reached with --port, --address, --baud and --stop-bits, as in\n"
         "every command; --new-address, --new-baud and --new-stop-bits are the new line\n"
         "settings. Channels not given keep the meter's.\n"
         "The writes go in the window's order after one complete pass; a second pass\n"
         "reads them back.\n"},
        {"lp", "Download load-profile intervals into the window's CSV file format.",
         [](QCommandLineParser& p) {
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
             if (auto f = readLineOptions(p, a.line, a.notes)) return f;
             return readLpOptions(p, a.lp);
         },
         "\nProgress goes to stderr when it is a terminal. SIGINT or SIGTERM stops after\n"
         "the batch being read; the file then ends with whole lines only.\n"},
        {"scan", "Find meters on a port, as the window's Find meter does.",
         [](QCommandLineParser& p) {
             p.addOption(
                 valueOption(QStringLiteral("port"),
                             QStringLiteral("Device path, or port number 1..16 (default 3)."),
                             QStringLiteral("DEV|N")));
             const auto add = [&p](const char* name, const char* help, const char* value) {
                 addValueOption(p, name, help, value);
             };
             add("first-address", "First address to try, 1..250 (default 1).", "A");
             add("last-address", "Last address to try, 1..250 (default 250).", "B");
             add("bauds", "Line speeds to try: 9600, 19200 or both (default 9600,19200).", "LIST");
             add("stop-bits", "Stop bits to try: 1, 2 or both (default 1,2).", "LIST");
             add("allowance", "The meter's turnaround allowed, 1..2000 ms (default 50).", "MS");
             add("format", "text (default) or json (one object a meter found).", "FORMAT");
         },
         [](const QCommandLineParser& p, ConsoleArgs& a) -> std::optional<Failure> {
             a.command = Command::Scan;
             if (auto f = readPortOption(p, a.line)) return f;
             return readScanOptions(p, a.scan);
         },
         "\nEach meter found is printed as it answers; the search's summary follows.\n"
         "Exit code 0 when a meter answered, 4 when none did. SIGINT or SIGTERM ends\n"
         "the search after the probe under way.\n"},
        {"monitor", "Poll as the window does and print the traffic monitor's lines.",
         [](QCommandLineParser& p) {
             addLineOptions(p);
             addValueOption(p, "format", "text (default, tab-separated) or csv.", "FORMAT");
             addValueOption(p, "passes", "Stop after N passes (default: until SIGINT or SIGTERM).",
                            "N");
         },
         [](const QCommandLineParser& p, ConsoleArgs& a) -> std::optional<Failure> {
             a.command = Command::Monitor;
             if (auto f = readLineOptions(p, a.line, a.notes)) return f;
             return readMonitorOptions(p, a.monitor);
         },
         "\nOne line a frame: the PC's time, the link's clock, the direction, the bytes and\n"
         "what they mean, as the window's traffic monitor shows them. Failed passes are\n"
         "shown and polling goes on.\n"},
        {"export", "Turn a downloaded load-profile file into the tidy or long CSV.",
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
             p.addOption(QCommandLineOption(QStringList{QStringLiteral("force")},
                                            QStringLiteral("Replace output files that exist.")));
         },
         [](const QCommandLineParser& p, ConsoleArgs& a) -> std::optional<Failure> {
             a.command = Command::Export;
             return readExportOptions(p, a.exportFile);
         },
         "\nEvery interval once, sorted, with ISO 8601 timestamps and '.' decimals. The\n"
         "files written are listed on stdout; a file that cannot be read names its line.\n"},
        {"profile", "Save the meter's settings as the window's profile, compare or apply one.",
         [](QCommandLineParser& p) {
             addLineOptions(p);
             addValueOption(p, "out", "save: the profile file to write.", "FILE");
             p.addOption(QCommandLineOption(QStringList{QStringLiteral("force")},
                                            QStringLiteral("save: replace a file that exists.")));
             p.addOption(QCommandLineOption(
                 QStringList{QStringLiteral("yes")},
                 QStringLiteral("apply: write load-profile groups whose data counter or "
                                "interval changes (the meter may delete their intervals).")));
             p.addPositionalArgument(QStringLiteral("save|diff|apply"),
                                     QStringLiteral("save --out FILE, diff FILE or apply FILE."));
         },
         [](const QCommandLineParser& p, ConsoleArgs& a) -> std::optional<Failure> {
             a.command = Command::Profile;
             if (auto f = readLineOptions(p, a.line, a.notes)) return f;
             return readProfileOptions(p, a.profile);
         },
         "\nsave writes the window's profile file (the same JSON) after one complete\n"
         "pass; diff prints one line a setting in which the meter differs from FILE,\n"
         "\"label: meter X, file Y\", and exits 1 when there is one, 0 when none.\n"
         "apply writes every setting in which the meter differs from FILE, as set\n"
         "does, and reads them back (exit 5 when one differs); the Modbus address,\n"
         "baud rate and stop bits are left as the meter has them (named on stderr;\n"
         "set --new-address etc. changes them). A group whose data counter or\n"
         "interval changes needs --yes: without it nothing is written (exit 2).\n"
         "A FILE that is not a good profile is refused naming the field (exit 6).\n"},
    };
    return kCommands;
}

ParseOutcome failure(const QString& text) {
    return {std::nullopt, kProgram + QStringLiteral(": ") + text, kExitUsage};
}

} // namespace

bool SetArgs::writesSomething() const {
    return ct || pt || pt2 || timeNow || time || wiringIndex || !displayItems.isEmpty() ||
           scrollIndex || group1 || group2 || address || baudIndex || stopBitsIndex || clearKwh ||
           clearGroup1 || clearGroup2;
}

QString mainHelpText() {
    QString text = QStringLiteral("Usage: %1 <command> [options]\n\n"
                                  "Reads and sets a Tarvix KV-4870 meter over Modbus RTU.\n\n"
                                  "Commands:\n")
                       .arg(kProgram);
    qsizetype width = 0;
    for (const CommandSpec& c : commands())
        width = std::max(width, qsizetype(qstrlen(c.name)));
    for (const CommandSpec& c : commands())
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
    for (const CommandSpec& c : commands())
        names << QString::fromLatin1(c.name);
    return names;
}

QString commandSummary(const QString& command) {
    for (const CommandSpec& c : commands())
        if (command == QLatin1String(c.name)) return QString::fromUtf8(c.summary);
    return {};
}

QString commandHelpText(const QString& command) {
    return parseCommandLine({kProgram, command, QStringLiteral("--help")}).text;
}

ParseOutcome parseCommandLine(const QStringList& arguments) {
    const QStringList rest = arguments.mid(1);
    if (rest.isEmpty()) return failure(QStringLiteral("no command; see '%1 --help'").arg(kProgram));
    const QString first = rest.front();
    if (first == QStringLiteral("--version") || first == QStringLiteral("-V"))
        return {std::nullopt, QStringLiteral("%1 %2\n").arg(kProgram, QStringLiteral(KV_VERSION)),
                kExitDone};
    // Hidden: the man pages and shell completions, made from the help (the build runs these).
    if (first == QStringLiteral("--man") && rest.size() <= 2)
        return {std::nullopt, manPage(rest.value(1)), kExitDone};
    if (first == QStringLiteral("--completion") && rest.size() == 2 &&
        (rest[1] == QStringLiteral("bash") || rest[1] == QStringLiteral("zsh")))
        return {std::nullopt,
                rest[1] == QStringLiteral("bash") ? bashCompletion() : zshCompletion(), kExitDone};
    // "help CMD" is "CMD --help".
    if (first == QStringLiteral("help") && rest.size() == 2)
        return parseCommandLine({arguments.front(), rest[1], QStringLiteral("--help")});
    if (first == QStringLiteral("--help") || first == QStringLiteral("-h") ||
        first == QStringLiteral("help"))
        return {std::nullopt, mainHelpText(), kExitDone};
    if (first == QStringLiteral("--version"))
        return {std::nullopt, kProgram + QStringLiteral(" ") + QStringLiteral(KV_VERSION) + u'\n',
                kExitDone};
    for (const CommandSpec& c : commands()) {
        const QString name = QString::fromLatin1(c.name);
        if (first != name) continue;
        QCommandLineParser p;
        p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        p.setApplicationDescription(QString::fromUtf8(c.summary));
        const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                      QStringLiteral("Show this help."));
        p.addOption(help);
        const QCommandLineOption quiet(QStringList{QStringLiteral("q"), QStringLiteral("quiet")},
                                       QStringLiteral("No progress lines and no notes on stderr "
                                                      "(errors still)."));
        p.addOption(quiet);
        c.options(p);
        if (!p.parse(QStringList{kProgram} + rest.mid(1)))
            return failure(name + QStringLiteral(": ") + p.errorText());
        if (p.isSet(help))
            return {std::nullopt, helpText(p, name, QString::fromUtf8(c.tail) + kExitCodesText),
                    kExitDone};
        // One value an option, unless it is a list: a second would silently win.
        static const QStringList kRepeatable{QStringLiteral("display"), QStringLiteral("clear"),
                                             QStringLiteral("yes"), QStringLiteral("resume")};
        for (const QString& o : p.optionNames()) {
            const QString full = optionNames(o).back();
            const qsizetype times = p.values(o).size();
            if (times > 1 && !kRepeatable.contains(full))
                return failure(
                    QStringLiteral("--%1 given %2 times; give it once").arg(full).arg(times));
        }
        if (!p.positionalArguments().isEmpty() && name != QStringLiteral("profile"))
            return failure(name + QStringLiteral(": unexpected argument \"%1\"")
                                      .arg(p.positionalArguments().front()));
        ConsoleArgs args;
        if (const auto f = c.read(p, args)) return failure(f->text);
        args.quiet = p.isSet(quiet);
        if (args.quiet) args.notes.clear();
        return {args, QString(), kExitDone};
    }
    return failure(QStringLiteral("unknown command \"%1\"; see '%2 --help'").arg(first, kProgram));
}

} // namespace kv::console

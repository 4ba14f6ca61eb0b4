/*
 * Defines the options that say where the meter is, reads them into LineArgs, and holds the small
 * parsing and option-building helpers beside them. The work has two phases around the parser's
 * parse: addLineOptions and addOldLineOptions register names before it, readLineOptions takes the
 * values after it. Reading stops at the first bad value and hands it back as a Failure. An option
 * that was not given leaves its LineArgs field alone, so the defaults named in the help texts have
 * to be in LineArgs already.
 */
#include "console/command_options.h"

#include "ports/line_values.h"
#include "settings/input_checks.h"

namespace kv::console {

namespace {

// The names `set` gave the line options before --address, --baud and
// --stop-bits said where the meter is there too; accepted with a note.
const char* const kOldLineOptions[] = {"baud", "stop-bits", "address"};

// The value of option `name`, or of its old name "line-" + name when
// `oldNames` is set (with a note); nothing when neither is given.
// `given` is the name the value came with.
std::optional<QString> lineValue(const QCommandLineParser& p, const QString& name, bool oldNames,
                                 QStringList& notes, std::optional<Failure>& failure,
                                 QString& given) {
    const QString old = QStringLiteral("line-") + name;
    // Set before any check, so that the caller's error names the option as typed: --line-baud 4800
    // is reported as --line-baud, not as --baud.
    given = oldNames && p.isSet(old) ? old : name;
    const bool oldSet = oldNames && p.isSet(old);
    // Giving both names is an error even when the values agree. The result is then nullopt, just
    // as for an option not given, so the caller has to look at `failure` to tell the two apart.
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

} // namespace

// Both bounds are inclusive. Empty text, other characters and a number too big for int all clear
// `ok`. toInt() skips white space around the number, so the comparison with trimmed() is what
// turns down " 5"; leading zeros do pass, "007" giving 7.
std::optional<int> wholeNumber(const QString& text, int low, int high) {
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    if (!ok || n < low || n > high || text.trimmed() != text) return std::nullopt;
    return n;
}

// Both texts go in with one arg() call, so a "%1" inside what the user typed is not taken for a
// place marker.
QString gotText(const QString& message, const QString& given) {
    return QStringLiteral("%1 (got %2)").arg(message.trimmed(), given);
}

// The first match wins, with case ignored; an empty list gives nullopt.
std::optional<int> indexIn(const QStringList& list, const QString& text) {
    for (int i = 0; i < list.size(); ++i)
        if (list[i].compare(text, Qt::CaseInsensitive) == 0) return i;
    return std::nullopt;
}

// Takes the full name or its letter: "baud" and "b" both give {"b", "baud"}. A name outside the
// table comes back as the only name of its option.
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

// The help is read as UTF-8 and may hold other characters than ASCII; the name and the value's
// placeholder are read as Latin-1.
void addValueOption(QCommandLineParser& p, const char* name, const char* help, const char* value) {
    p.addOption(valueOption(QString::fromLatin1(name), QString::fromUtf8(help),
                            QString::fromLatin1(value)));
}

// The ranges and defaults below are help text only. The ranges are enforced in readPortOption and
// readLineOptions, so a change to one has to be made in the other too.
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

void addOldLineOptions(QCommandLineParser& p) {
    for (const char* name : kOldLineOptions) {
        QCommandLineOption o(QStringList{QStringLiteral("line-") + QString::fromLatin1(name)},
                             QStringLiteral("Old name of --%1.").arg(QString::fromLatin1(name)),
                             QStringLiteral("V"));
        // Hidden options are still parsed, so old scripts go on working while the help lists the
        // new names alone.
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        p.addOption(o);
    }
}

std::optional<Failure> readPortOption(const QCommandLineParser& p, LineArgs& line) {
    if (p.isSet(QStringLiteral("port"))) {
        const QString port = p.value(QStringLiteral("port"));
        // A number in range is tried first, then anything that does not begin with a digit is
        // taken as a device path. So "3" is port number 3, "/dev/ttyUSB0" is a device, and "17" or
        // "3x" is an error instead of a device that could not be opened.
        if (const auto n = wholeNumber(port, kPortNumberFirst, kPortNumberLast)) {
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

// Fields read before a bad value keep what they were given, so `line` is complete only when
// nullopt comes back.
std::optional<Failure> readLineOptions(const QCommandLineParser& p, LineArgs& line,
                                       QStringList& notes, bool oldNames) {
    if (auto f = readPortOption(p, line)) return f;
    std::optional<Failure> failure;
    QString given;
    if (const auto v = lineValue(p, QStringLiteral("baud"), oldNames, notes, failure, given)) {
        // The digits alone: "09600" is not a speed the meter names.
        const auto n = wholeNumber(*v, 0, kBaudRates.back());
        // The range only bounds the number, and isLineSpeed() decides. toInt() reads "09600" as
        // 9600, and turning it back into text shows the difference.
        if (!n || QString::number(*n) != *v || !isLineSpeed(*n))
            return Failure{
                QStringLiteral("--%1: expected 9600 or 19200, got \"%2\"").arg(given, *v)};
        line.baud = *n;
    }
    // No value may mean "not given" or "given under both names"; only the second sets `failure`.
    // The same check follows each lineValue() call.
    if (failure) return failure;
    if (const auto v = lineValue(p, QStringLiteral("stop-bits"), oldNames, notes, failure, given)) {
        const auto n = wholeNumber(*v, kStopBitsFirst, kStopBitsLast);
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
    // --timeout and --retries have no old names, so they are read from the parser directly.
    if (p.isSet(QStringLiteral("timeout"))) {
        const auto n =
            wholeNumber(p.value(QStringLiteral("timeout")), kTimeoutMsFirst, kTimeoutMsLast);
        if (!n)
            return Failure{
                QStringLiteral("--timeout: expected milliseconds 10 to 60000, got \"%1\"")
                    .arg(p.value(QStringLiteral("timeout")))};
        line.timeoutMs = *n;
    }
    if (p.isSet(QStringLiteral("retries"))) {
        const auto n =
            wholeNumber(p.value(QStringLiteral("retries")), kAttemptsFirst, kAttemptsLast);
        if (!n)
            return Failure{QStringLiteral("--retries: expected a count 1 to 20, got \"%1\"")
                               .arg(p.value(QStringLiteral("retries")))};
        // The count includes the first request: 1 means that nothing is sent a second time.
        line.attempts = *n;
        // Giving --retries at all changes how exception replies are treated, so --retries 5 is not
        // the same as leaving the default of 5.
        line.retryExceptions = true;
    }
    return std::nullopt;
}

} // namespace kv::console

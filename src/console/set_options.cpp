// kv4870 set: the settings to write, each checked as the window checks it.
#include "console/command_options.h"

#include "meter/meter_code_texts.h"
#include "ports/line_values.h"
#include "settings/input_checks.h"
#include "settings/setting_lists.h"
#include "settings/setting_values.h"

namespace kv::console {

namespace {

// Splits at each comma and keeps empty parts, so a doubled comma counts as a value of its own.
// `channels` bounds both the number of channel codes and the data counter. `out` is assigned after
// the last check, so a refused list leaves it as it was.
std::optional<Failure> checkGroupList(const QString& option, const QString& text, int channels,
                                      QStringList& out) {
    const QStringList parts = text.split(u',');
    const auto fail = [&](const QString& why) {
        // The typed text goes in last, so a percent sign in it cannot be taken for a placeholder
        // still to be filled.
        return Failure{QStringLiteral("--%1: %2 (expected COUNTER,INTERVAL[,CHANNEL...] with up to "
                                      "%3 channels), got \"%4\"")
                           .arg(option, why)
                           .arg(channels)
                           .arg(text)};
    };
    // Counter and interval are required and channels are optional: 2 to 14 parts for group 1, 2 to
    // 10 for group 2. The parts read below rely on this check.
    if (parts.size() < 2 || parts.size() > 2 + channels)
        return fail(QStringLiteral("wrong number of values"));
    if (!wholeNumber(parts[0], 1, channels))
        return fail(QStringLiteral("data counter must be 1 to %1").arg(channels));
    QStringList intervals;
    for (const int minutes : kLpIntervalMinutes)
        intervals << QString::number(minutes);
    // The interval is compared as text, so a leading zero or a space is refused even where the
    // number itself is in the list.
    if (!intervals.contains(parts[1]))
        return fail(
            QStringLiteral("interval must be one of %1").arg(intervals.join(QStringLiteral(", "))));
    // Channel codes start at the third part, so parts[2] is reported as channel 1.
    for (int i = 2; i < parts.size(); ++i)
        if (!wholeNumber(parts[i], 1, 14))
            return fail(QStringLiteral("channel %1 must be an item code 1 to 14").arg(i - 1));
    out = parts;
    return std::nullopt;
}

// Takes the options one by one and returns the first failure. By then `set` may be partly filled,
// so it is for use only when nothing is returned. A field left empty means the option was not
// given, which writesSomething and setInputs rely on.
std::optional<Failure> readSetOptions(const QCommandLineParser& p, SetArgs& set) {
    const auto value = [&p](const char* name) { return p.value(QString::fromLatin1(name)); };
    // An option given with an empty value is still set, so it goes through its check; p.value
    // alone could not tell it from one that was not given.
    const auto isSet = [&p](const char* name) { return p.isSet(QString::fromLatin1(name)); };
    if (isSet("ct")) {
        const CheckResult<std::uint16_t> c = checkCtRatio(value("ct"));
        if (!c.accepted) return Failure{QStringLiteral("--ct: ") + gotText(c.message, value("ct"))};
        // The text is kept rather than the checked number, because setInputs hands it on as the
        // text of a control.
        set.ct = value("ct");
    }
    if (isSet("pt")) {
        const CheckResult<std::uint16_t> c = checkPtRatio(value("pt"));
        if (!c.accepted) return Failure{QStringLiteral("--pt: ") + gotText(c.message, value("pt"))};
        set.pt = value("pt");
    }
    if (isSet("pt2")) {
        const QStringList parts = value("pt2").split(u':');
        // "380:110" gives the parts 380 and 110. No colon, or a second one, gives another count
        // and is refused before either part is looked at.
        if (parts.size() != 2)
            return Failure{
                QStringLiteral("--pt2: expected PRIMARY:SECONDARY, got \"%1\"").arg(value("pt2"))};
        const CheckResult<double> c = checkPtRatio2(parts[0], parts[1]);
        if (!c.accepted)
            return Failure{QStringLiteral("--pt2: ") + gotText(c.message, value("pt2"))};
        // Both halves stay as text and travel together, since setInputs fills one control with
        // each.
        set.pt2 = std::pair{parts[0], parts[1]};
    }
    if (isSet("time")) {
        const QString t = value("time");
        if (t == QStringLiteral("now")) {
            // set.time stays empty here, so code that asks whether the clock is to be written has
            // to test both fields, as setFlags does.
            set.timeNow = true;
        } else {
            // "2026-12-18 10:00:00" or ISO 8601 "2026-12-18T10:00:00", the meter's own time.
            QDateTime dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            // The second pattern is tried when the first does not fit. A text that fits neither
            // leaves dt invalid, which the next test refuses before it looks at the year.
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
        // The value has to be found among the wiring texts. Its place in that list is what is
        // kept, and readBackDifferences turns it back into text through the same list.
        const auto i = indexIn(wiringSettingTexts(), value("wiring"));
        if (!i)
            return Failure{
                QStringLiteral("--wiring: expected one of %1, got \"%2\"")
                    .arg(wiringSettingTexts().join(QStringLiteral(", ")), value("wiring"))};
        set.wiringIndex = *i;
    }
    // The option can be repeated, and the items are kept in the order given. One bad item refuses
    // the whole command.
    for (const QString& d : p.values(QStringLiteral("display"))) {
        const QStringList parts = d.split(u'=');
        // The parts are read only when there are exactly two, because parts[1] does not exist for
        // a value without an equals sign.
        const auto position = parts.size() == 2 ? wholeNumber(parts[0], 1, 50) : std::nullopt;
        const auto item = parts.size() == 2 ? wholeNumber(parts[1], 0, 0xFFFF) : std::nullopt;
        // Both numbers must be present before *item is read, so the order of these tests matters.
        if (!position || !item || !isDisplayItemCode(*item))
            return Failure{QStringLiteral("--display: expected POSITION=ITEM, position 1 to 50, "
                                          "item one of 0..10, 12, 101..140, got \"%1\"")
                               .arg(d)};
        // Positions count from 0 from here on: "5=101" is stored as position 4 with the text
        // "101". Messages add the 1 back.
        set.displayItems.append({*position - 1, parts[1]});
    }
    if (isSet("scroll")) {
        const auto s = wholeNumber(value("scroll"), 3, 15);
        if (!s)
            return Failure{QStringLiteral("--scroll: expected seconds 3 to 15, got \"%1\"")
                               .arg(value("scroll"))};
        // The index counts from the shortest time, so 3 seconds is 0 and 15 seconds is 12.
        // readBackDifferences adds the 3 again.
        set.scrollIndex = *s - 3;
    }
    for (int g = 1; g <= 2; ++g) {
        const QString name = QStringLiteral("group%1").arg(g);
        if (!p.isSet(name)) continue;
        QStringList list;
        // Group 1 has 12 channels and group 2 has 8. The list is filled apart from `set`, so a
        // refused group never reaches it.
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
        QStringList speeds;
        for (const int speed : kBaudRates)
            speeds << QString::number(speed);
        // The speed is matched as text, and its place in kBaudRates is kept. That order matters:
        // readBackDifferences takes the meter's baud code as this index plus 1.
        const auto i = indexIn(speeds, value("new-baud"));
        if (!i)
            return Failure{QStringLiteral("--new-baud: expected 9600 or 19200, got \"%1\"")
                               .arg(value("new-baud"))};
        set.baudIndex = *i;
    }
    if (isSet("new-stop-bits")) {
        const auto n = wholeNumber(value("new-stop-bits"), kStopBitsFirst, kStopBitsLast);
        if (!n)
            return Failure{QStringLiteral("--new-stop-bits: expected 1 or 2, got \"%1\"")
                               .arg(value("new-stop-bits"))};
        // 1 stop bit becomes index 0 and 2 become index 1.
        set.stopBitsIndex = *n - 1;
    }
    // Naming the same clear twice only raises its flag again. The flags alone clear nothing: the
    // confirmation below still has to pass.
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
    // Given alone, --yes is refused here, since it confirms writes but is not one itself.
    if (!set.writesSomething()) return Failure{QStringLiteral("set: nothing to set")};
    // Gives a failure only when the clear was asked for and --yes is absent. The question is put
    // into the message, as nothing here waits for an answer.
    const auto unconfirmed = [&](bool clear, const QString& question, const char* what) {
        return clear && !set.yes ? std::optional<Failure>{Failure{
                                       QStringLiteral("--clear %1: %2 Add --yes to confirm.")
                                           .arg(QString::fromLatin1(what), question)}}
                                 : std::nullopt;
    };
    // The clears are tested in a fixed order and the first unconfirmed one ends the command, so
    // one message appears even when several need --yes.
    if (auto f = unconfirmed(set.clearKwh, kClearKwhQuestion, "kwh")) return f;
    if (auto f = unconfirmed(set.clearGroup1, kClearGroup1Question, "group1")) return f;
    if (auto f = unconfirmed(set.clearGroup2, kClearGroup2Question, "group2")) return f;
    return std::nullopt;
}

} // namespace

// Ties the command's name and help to two functions: one declares the options on the parser, the
// other reads them into ConsoleArgs. The names declared here must match those readSetOptions asks
// for, as the parser knows only declared names.
CommandOptions setCommandOptions() {
    return {"set", "Setting writes, each verified by reading it back.",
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
                // This one is a plain switch without a value, so it does not go through `add`.
                p.addOption(
                    QCommandLineOption(QStringList{QStringLiteral("yes")},
                                       QStringLiteral("Confirm clears and a new data counter "
                                                      "(which deletes the group's data).")));
            },
            [](const QCommandLineParser& p, ConsoleArgs& a) -> std::optional<Failure> {
                a.command = Command::Set;
                // The options for reaching the meter are read first, and a failure there returns
                // before any setting is checked.
                if (auto f = readLineOptions(p, a.line, a.notes, true)) return f;
                return readSetOptions(p, a.set);
            },
            "\nThe meter is reached with --port, --address, --baud and --stop-bits, as in\n"
            "every command; --new-address, --new-baud and --new-stop-bits are the new line\n"
            "settings. Channels not given keep the meter's.\n"
            "The writes go in the window's order after one complete pass; a second pass\n"
            "reads them back.\n"};
}

// Tests whether each optional is present, not what it holds: index 0, such as a scroll time of 3
// seconds, still counts as a write. A new setting has to be added here too, or giving it alone is
// refused as nothing to set.
bool SetArgs::writesSomething() const {
    return ct || pt || pt2 || timeNow || time || wiringIndex || !displayItems.isEmpty() ||
           scrollIndex || group1 || group2 || address || baudIndex || stopBitsIndex || clearKwh ||
           clearGroup1 || clearGroup2;
}

} // namespace kv::console

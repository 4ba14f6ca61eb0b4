// kv4870 profile: save, diff or apply, and the file.
#include "console/command_options.h"

namespace kv::console {

namespace {

// "save --out FILE", "diff FILE" or "apply FILE" (the action and the file
// are the positional arguments after the command).
std::optional<Failure> readProfileOptions(const QCommandLineParser& p, ProfileArgs& pr) {
    const QStringList words = p.positionalArguments();
    // value(0) gives an empty string when no word was typed, so a bare `profile` reaches the last
    // branch and is refused there.
    const QString action = words.value(0);
    if (action == QStringLiteral("save")) {
        pr.action = ProfileAction::Save;
        // `profile save a.json` has two words and stops here, so the file name is not silently
        // dropped.
        if (words.size() > 1)
            return Failure{QStringLiteral("profile save: unexpected argument \"%1\" (the file "
                                          "goes with --out)")
                               .arg(words[1])};
        pr.file = p.value(QStringLiteral("out"));
        // An --out given with an empty value is refused like a missing one.
        if (pr.file.isEmpty()) return Failure{QStringLiteral("profile save: --out is required")};
    } else if (action == QStringLiteral("diff")) {
        pr.action = ProfileAction::Diff;
        // The action counts as a word: `diff` alone makes one and `diff a b` three, and both are
        // refused. Past this test words[1] exists.
        if (words.size() != 2) return Failure{QStringLiteral("profile diff: expected one FILE")};
        // Refused instead of ignored, as the command line would otherwise name two files with
        // different roles.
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
    // Both flags are judged only now, when the action is known. A flag that does not belong to the
    // action is an error, so nobody believes it took effect.
    pr.force = p.isSet(QStringLiteral("force"));
    pr.yes = p.isSet(QStringLiteral("yes"));
    if (pr.force && pr.action != ProfileAction::Save)
        return Failure{QStringLiteral("profile: --force is for save")};
    // Only the apply path looks at `yes`, where it confirms writes that may delete stored
    // intervals; with save or diff it would confirm nothing.
    if (pr.yes && pr.action != ProfileAction::Apply)
        return Failure{QStringLiteral("profile: --yes is for apply")};
    return std::nullopt;
}

} // namespace

// Pairs the declaration of the options with the function that reads them. What is declared here
// decides which options the parser accepts; which of them fit together is checked in
// readProfileOptions().
CommandOptions profileCommandOptions() {
    return {
        "profile", "Save the meter's settings as the window's profile, compare or apply one.",
        [](QCommandLineParser& p) {
            addLineOptions(p);
            addValueOption(p, "out", "save: the profile file to write.", "FILE");
            // Declared without a value name, so it is a plain switch and the reader asks only
            // whether it is set.
            p.addOption(QCommandLineOption(QStringList{QStringLiteral("force")},
                                           QStringLiteral("save: replace a file that exists.")));
            p.addOption(QCommandLineOption(
                QStringList{QStringLiteral("yes")},
                QStringLiteral("apply: write load-profile groups whose data counter or "
                               "interval changes (the meter may delete their intervals).")));
            // This only feeds the help text: Qt does not check the number or the spelling of
            // positional arguments, so readProfileOptions() has to.
            p.addPositionalArgument(QStringLiteral("save|diff|apply"),
                                    QStringLiteral("save --out FILE, diff FILE or apply FILE."));
        },
        [](const QCommandLineParser& p, ConsoleArgs& a) -> std::optional<Failure> {
            a.command = Command::Profile;
            // The line options are read for save, diff and apply alike, since each of them reads
            // the meter first.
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
        "A FILE that is not a good profile is refused naming the field (exit 6).\n"};
}

} // namespace kv::console

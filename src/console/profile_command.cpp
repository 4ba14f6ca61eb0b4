// kv4870 profile: the window's settings profiles from the console: save the
// meter's settings into a profile file, compare the meter with one, or write
// one's settings into the meter.
#include "commissioning/profile_apply_plan.h"
#include "commissioning/profile_diff.h"
#include "commissioning/profile_file.h"
#include "commissioning/profile_from_meter.h"
#include "console/commands.h"
#include "console/exit_codes.h"
#include "console/profile_apply.h"
#include "console/stop_signals.h"
#include "ports/console_poll.h"

#include <QDir>
#include <QFileInfo>

namespace kv::console {

namespace {

// apply: the meter's settings were read; checks what the profile would write
// and hands the writes to `set`, which writes and reads back as the window
// does. Returns the exit code, or nothing when `set` is to run with `setArgs`.
std::optional<int> planApply(const ProfileSettings& meter, const ProfileSettings& profile, bool yes,
                             const ConsoleOutput& io, SetArgs& setArgs) {
    for (const SettingRef ref : lineRowsLeftOut(meter, profile))
        io.error(QStringLiteral("%1: not written (meter %2, file %3): line settings are left to "
                                "set --new-address, --new-baud, --new-stop-bits")
                     .arg(settingLabel(ref), settingText(meter, ref), settingText(profile, ref)));
    const std::vector<SettingRef> chosen = profileRowsToApply(meter, profile);
    if (chosen.empty()) {
        io.out(QByteArrayLiteral("nothing to write: the meter holds the profile's settings\n"));
        return kExitDone;
    }
    const ProfileSettings planned = plannedSettings(meter, profile, chosen);
    const std::vector<int> clearing = groupsThatMayClear(meter, planned, chosen);
    if (!clearing.empty() && !yes) {
        for (const QString& line : clearingQuestion(meter, planned, clearing).split(u'\n'))
            if (!line.trimmed().isEmpty()) io.error(line);
        QStringList names;
        for (const int g : clearing)
            names << QStringLiteral("Group%1").arg(g + 1);
        io.error(QStringLiteral("nothing written: the stored intervals of %1 may be deleted; add "
                                "--yes to confirm")
                     .arg(names.join(QStringLiteral(" and "))));
        return kExitUsage;
    }
    setArgs = setArgsForProfile(planned, chosen);
    setArgs.yes = true; // confirmed above, or nothing that may clear
    return std::nullopt;
}

// One complete pass of the meter, its settings taken from it. The port and
// its lock are let go when this returns.
struct MeterRead {
    PassReadings pass;
    std::optional<ProfileSettings> settings;
    std::optional<int> failed; // the exit code when the read did not succeed
};

MeterRead readMeter(const ConsoleArgs& args, const ConsoleOutput& io) {
    MeterRead read;
    StopSignals stop;
    LineSession session(args.line);
    if (!openPort(session, io)) {
        read.failed = kExitPort;
        return read;
    }
    ConsolePoller poller(session);
    read.pass = poller.pass();
    if (stop.requested()) {
        io.error(QStringLiteral("stopped by signal %1").arg(stop.signalNumber()));
        read.failed = kExitInterrupt;
        return read;
    }
    read.settings = settingsFromPass(read.pass);
    if (!read.pass.complete || !read.settings) {
        io.error(session.failureText(QStringLiteral("read")));
        read.failed = failureExitCode(session);
    }
    return read;
}

// apply: reads the meter's settings, then hands the writes to `set`, which
// writes and reads back as the window does, once this session's port and its
// lock are let go.
int applyProfile(const ConsoleArgs& args, const ConsoleOutput& io, const ProfileSettings& profile) {
    const MeterRead meter = readMeter(args, io);
    if (meter.failed) return *meter.failed;
    ConsoleArgs setArgs = args;
    if (const auto code = planApply(*meter.settings, profile, args.profile.yes, io, setArgs.set))
        return *code;
    setArgs.command = Command::Set;
    return runSet(setArgs, io);
}

} // namespace

int runProfile(const ConsoleArgs& args, const ConsoleOutput& io) {
    const ProfileArgs& pr = args.profile;
    const QString file = QDir::toNativeSeparators(pr.file);
    std::optional<SettingsProfile> fromFile;
    if (pr.action == ProfileAction::Save) {
        if (!QFileInfo(QFileInfo(pr.file).absolutePath()).isDir()) {
            io.error(QStringLiteral("%1: no such directory %2")
                         .arg(file, QDir::toNativeSeparators(QFileInfo(pr.file).absolutePath())));
            return kExitFile;
        }
        if (QFileInfo::exists(pr.file) && !pr.force) {
            io.error(QStringLiteral("%1 exists; add --force to replace it").arg(file));
            return kExitFile;
        }
    } else {
        const ProfileReadResult read = readProfileFile(pr.file);
        if (!read.profile) {
            io.error(QStringLiteral("%1: %2").arg(file, read.error.text()));
            return kExitFile;
        }
        fromFile = read.profile;
    }
    if (pr.action == ProfileAction::Apply) return applyProfile(args, io, fromFile->settings);

    const MeterRead meter = readMeter(args, io);
    if (meter.failed) return *meter.failed;

    if (pr.action == ProfileAction::Save) {
        const auto profile = profileFromPass(meter.pass, QDateTime::currentDateTimeUtc(),
                                             QStringLiteral(KV_VERSION));
        if (const auto error = profile ? writeProfileFile(pr.file, *profile)
                                       : std::optional<QString>(QStringLiteral("no profile"))) {
            io.error(QStringLiteral("%1: %2").arg(file, *error));
            return kExitFile;
        }
        io.out((file + u'\n').toUtf8());
        return kExitDone;
    }

    // diff: one line a setting that differs, the meter's value first.
    QByteArray lines;
    for (const SettingDiff& d : diffSettings(*meter.settings, fromFile->settings))
        if (d.differs)
            lines +=
                QStringLiteral("%1: meter %2, file %3\n").arg(d.label, d.left, d.right).toUtf8();
    io.out(lines);
    return lines.isEmpty() ? kExitDone : kExitDiffers;
}

} // namespace kv::console

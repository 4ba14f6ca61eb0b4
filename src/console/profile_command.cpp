// kv4870 profile: the window's settings profiles from the console: save the
// meter's settings into a profile file, or compare the meter with one.
#include "commissioning/profile_diff.h"
#include "commissioning/profile_file.h"
#include "commissioning/profile_from_meter.h"
#include "console/commands.h"
#include "console/console_poll.h"
#include "console/exit_codes.h"
#include "console/stop_signals.h"

#include <QDir>
#include <QFileInfo>

namespace kv::console {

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

    StopSignals stop;
    LineSession session(args.line);
    if (!openPort(session, io)) return kExitPort;
    ConsolePoller poller(session);
    const PassReadings pass = poller.pass();
    if (stop.requested()) {
        io.error(QStringLiteral("stopped by signal %1").arg(stop.signalNumber()));
        return kExitInterrupt;
    }
    const auto meter = settingsFromPass(pass);
    if (!pass.complete || !meter) {
        io.error(session.failureText(QStringLiteral("read")));
        return session.failureExitCode();
    }

    if (pr.action == ProfileAction::Save) {
        const auto profile =
            profileFromPass(pass, QDateTime::currentDateTimeUtc(), QStringLiteral(KV_VERSION));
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
    for (const SettingDiff& d : diffSettings(*meter, fromFile->settings))
        if (d.differs)
            lines +=
                QStringLiteral("%1: meter %2, file %3\n").arg(d.label, d.left, d.right).toUtf8();
    io.out(lines);
    return lines.isEmpty() ? kExitDone : kExitDiffers;
}

} // namespace kv::console

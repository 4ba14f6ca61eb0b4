/*
 * Puts an OpenFailure into words from the facts it holds, without asking the system anything, so
 * those facts must be filled in before the call. The cause selects the sentence, and a refused
 * permission gets one further piece of advice, chosen from the user and group facts.
 */
#include "modbus/open_failure.h"

namespace kv {

namespace {

QString permissionAdvice(const OpenFailure& f) {
    if (f.isRoot)
        return QStringLiteral(" Even root may not open it here: check the file system it lives "
                              "on (nodev, read-only) and security policies (AppArmor, SELinux).");
    // Joining a group that lacks read or write access would not help, and an unnamed one cannot be
    // suggested; both cases get the general advice at the end, as does a user who is in the group
    // already.
    if (f.groupMayReadWrite && !f.groupName.isEmpty()) {
        if (f.listedInGroup && !f.inGroupNow)
            return QStringLiteral(" Your user is in the %1 group, but this session started "
                                  "before it joined: log out and in again.")
                .arg(f.groupName);
        if (!f.inGroupNow)
            return QStringLiteral(" Add your user to the %1 group (sudo usermod -aG %1 $USER) "
                                  "and log in again.")
                .arg(f.groupName);
    }
    return QStringLiteral(" Its permissions do not let your user read and write it: ask the "
                          "administrator for access (a udev rule, say).");
}

} // namespace

QString describeOpenFailure(const OpenFailure& f) {
    switch (f.cause) {
    case OpenFailure::Cause::NoDevice:
        return QStringLiteral("%1: no such device. Check the adapter and the port number.")
            .arg(f.device);
    case OpenFailure::Cause::PermissionDenied:
        return QStringLiteral("%1: permission denied.").arg(f.device) + permissionAdvice(f);
    case OpenFailure::Cause::InUse: {
        // This text and the device go in with one arg call, so a "%2" inside the device name is
        // not taken for the holder's place.
        const QString who = f.holder.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(f.holder);
        return QStringLiteral("%1: in use by another program%2. Close that program (a terminal "
                              "program, another setting tool, ModemManager) or choose another "
                              "port.")
            .arg(f.device, who);
    }
    case OpenFailure::Cause::Other:
        break;
    }
    return QStringLiteral("%1: %2").arg(f.device, f.systemText);
}

} // namespace kv

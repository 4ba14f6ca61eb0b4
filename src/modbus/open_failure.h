#pragma once

#include <QString>

namespace kv {

// Why a serial port did not open, with the facts that decide what the
// technician can do about it.
struct OpenFailure {
    enum class Cause {
        NoDevice,         // nothing at that path
        PermissionDenied, // the system refused read/write access (EACCES)
        InUse,            // another program holds it: lock file, exclusive mode, EBUSY
        Other,
    };
    Cause cause = Cause::Other;
    QString device;
    QString systemText; // the system's own words, for Other

    // PermissionDenied: who asks and what the device allows.
    bool isRoot = false;
    QString groupName;              // the device's group; empty when unknown
    bool groupMayReadWrite = false; // the device's mode gives its group read and write
    bool inGroupNow = false;        // this process already has that group
    bool listedInGroup = false;     // the user database names the user in it (next login)

    // InUse: the holder, when a lock file names it, e.g. "minicom, process 1234".
    QString holder;
};

// The words of the error box: what happened and what to do. Group advice only
// where joining the device's group would help: never to root, never to a user
// who has the group already.
QString describeOpenFailure(const OpenFailure& failure);

} // namespace kv

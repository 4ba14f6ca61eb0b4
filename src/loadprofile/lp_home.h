#pragma once

#include <QString>

namespace kv {

// What decides where "LP Data" goes. The designed place is beside the
// program; a program installed by a package (under /usr/bin) cannot write
// there, so its downloads go to the user's data folder instead.
struct LpHomeFacts {
    bool userDataKnown = false;         // the user's data folder has a path
    bool programFolderIsSystem = false; // the folder the packages install the programs into
    bool lpFolderExists = false;        // "LP Data" is already beside the program
    bool lpFolderWritable = false;      // ...and a file can be made in it
    bool programFolderWritable = false; // a file can be made beside the program
};

enum class LpHomePlace { BesideProgram, UserData };

LpHomePlace chooseLpHome(const LpHomeFacts& facts);

// The folder whose "LP Data" receives the downloads (see lpFolderPath()).
struct LpHome {
    QString folder;
    LpHomePlace place = LpHomePlace::BesideProgram;
};

// Looks at the folders on disk: a folder counts as writable when a file can
// really be made in it (permissions, read-only mounts and access lists all
// show). `systemProgramDir` is where the packages put the programs.
LpHome findLpHome(const QString& programDir, const QString& userDataDir,
                  const QString& systemProgramDir);

// findLpHome() for this program: its own folder, QStandardPaths'
// AppDataLocation and the packages' program folder of this build.
LpHome findProgramLpHome();

} // namespace kv

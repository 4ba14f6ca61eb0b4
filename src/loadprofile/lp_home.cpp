#include "loadprofile/lp_home.h"

#include "loadprofile/lp_csv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#ifndef KV_PACKAGED_BIN_DIR
#define KV_PACKAGED_BIN_DIR "/usr/bin"
#endif

namespace kv {

namespace {

// True when a file can be made in `dir` (made and removed again).
bool canMakeFileIn(const QString& dir) {
    if (!QFileInfo(dir).isDir()) return false;
    QTemporaryFile probe(dir + QStringLiteral("/.kv4870-write-probe-XXXXXX"));
    return probe.open();
}

bool sameFolder(const QString& a, const QString& b) {
    return QDir::cleanPath(QDir(a).absolutePath()) == QDir::cleanPath(QDir(b).absolutePath());
}

} // namespace

LpHomePlace chooseLpHome(const LpHomeFacts& facts) {
    // With no user folder to go to, the designed place is the only one left;
    // a download then reports the folder it cannot make.
    if (!facts.userDataKnown) return LpHomePlace::BesideProgram;
    // Even root, who may write there, keeps files out of /usr/bin.
    if (facts.programFolderIsSystem) return LpHomePlace::UserData;
    if (facts.lpFolderExists)
        return facts.lpFolderWritable ? LpHomePlace::BesideProgram : LpHomePlace::UserData;
    return facts.programFolderWritable ? LpHomePlace::BesideProgram : LpHomePlace::UserData;
}

LpHome findLpHome(const QString& programDir, const QString& userDataDir,
                  const QString& systemProgramDir) {
    const QString beside = lpFolderPath(programDir);
    LpHomeFacts facts;
    facts.userDataKnown = !userDataDir.isEmpty();
    facts.programFolderIsSystem =
        !systemProgramDir.isEmpty() && sameFolder(programDir, systemProgramDir);
    facts.lpFolderExists = QFileInfo::exists(beside);
    facts.lpFolderWritable = facts.lpFolderExists && canMakeFileIn(beside);
    facts.programFolderWritable = !facts.lpFolderExists && canMakeFileIn(programDir);
    const LpHomePlace place = chooseLpHome(facts);
    return {place == LpHomePlace::BesideProgram ? programDir : userDataDir, place};
}

LpHome findProgramLpHome() {
    return findLpHome(QCoreApplication::applicationDirPath(),
                      QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                      QStringLiteral(KV_PACKAGED_BIN_DIR));
}

} // namespace kv

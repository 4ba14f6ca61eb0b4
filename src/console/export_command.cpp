// kv4870 export: the load-profile chart's tidy and long exports of a file.
#include "console/commands.h"
#include "console/exit_codes.h"
#include "lpread/lp_data_reader.h"
#include "lpread/lp_tables.h"
#include "lpread/lp_tidy_export.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace kv::console {

namespace {

// Only a regular file is read: a FIFO or a device would block the read, or
// never end it.
bool isRegularFile(const QString& path) {
#ifdef Q_OS_UNIX
    // stat() looks at the file without opening it, so the test itself cannot block on a FIFO. It
    // follows symbolic links: a link to a regular file passes. A path that stat() fails on counts
    // as not regular.
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
#else
    return QFileInfo(path).isFile();
#endif
}

} // namespace

int runExport(const ConsoleArgs& args, const ConsoleOutput& io) {
    const ExportArgs& e = args.exportFile;
    const QString in = QDir::toNativeSeparators(e.in);
    // Tested apart from the file's kind, so that a mistyped path gets its own message.
    if (!QFileInfo::exists(e.in)) {
        io.error(QStringLiteral("--in %1: no such file").arg(in));
        return kExitFile;
    }
    if (!isRegularFile(e.in)) {
        io.error(QStringLiteral("--in %1: not a regular file (a FIFO, a device or a folder is "
                                "not read)")
                     .arg(in));
        return kExitFile;
    }
    const LpReadResult read = readLpDataFile(e.in);
    if (!read.ok()) {
        io.error(read.error);
        return kExitFile;
    }
    // Warnings go to stderr and do not stop the export or change the exit code.
    for (const QString& warning : read.data.warnings)
        io.error(warning);
    const bool toStdout = e.outBase == QStringLiteral("-");
    // With "-" the base still has to be given to lpExportFiles(), but only the bytes of its result
    // are used, not the path.
    const QString base = e.outBase.isEmpty() || toStdout ? lpExportBase(e.in) : e.outBase;
    const auto format = e.longFormat ? LpExportFormat::Long : LpExportFormat::Tidy;
    const std::vector<LpExportFile> files = lpExportFiles(lpTables(read.data), base, format);
    if (toStdout) {
        // Sets of channels have different columns and cannot share one stream. No file at all is
        // refused here as well.
        if (files.size() != 1) {
            io.error(QStringLiteral("--out -: %1 holds %2 sets of channels, a file each; give "
                                    "--out BASE")
                         .arg(in)
                         .arg(files.size()));
            return kExitUsage;
        }
        io.out(files.front().bytes);
        return kExitDone;
    }
    // All targets are checked before the first is written, so a clash on the second file does not
    // leave the first one replaced. A missing folder is an error and is not created.
    for (const LpExportFile& f : files) {
        const QString folder = QFileInfo(f.path).absolutePath();
        if (!QFileInfo(folder).isDir()) {
            io.error(QStringLiteral("%1: no such directory %2")
                         .arg(QDir::toNativeSeparators(f.path), QDir::toNativeSeparators(folder)));
            return kExitFile;
        }
        if (!e.force && QFileInfo::exists(f.path)) {
            io.error(QStringLiteral("%1 exists; add --force to replace it")
                         .arg(QDir::toNativeSeparators(f.path)));
            return kExitFile;
        }
    }
    const LpExportResult result = lpWriteExportFiles(files);
    // On an error nothing is listed on stdout, even if some paths are in result.written.
    if (!result.error.isEmpty()) {
        io.error(result.error);
        return kExitFile;
    }
    // Collected first and sent with one call, one path a line, in the locale's encoding.
    QByteArray listing;
    for (const QString& path : result.written)
        listing += path.toLocal8Bit() + '\n';
    io.out(listing);
    return kExitDone;
}

} // namespace kv::console

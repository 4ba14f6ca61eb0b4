// kv4870 export: the load-profile chart's tidy and long exports of a file.
#include "console/commands.h"
#include "console/exit_codes.h"
#include "lpdata/lp_tidy_export.h"

namespace kv::console {

int runExport(const ConsoleArgs& args, const ConsoleOutput& io) {
    const ExportArgs& e = args.exportFile;
    const LpExportResult result =
        lpExportFile(e.in, e.longFormat ? LpExportFormat::Long : LpExportFormat::Tidy, e.outBase);
    for (const QString& warning : result.warnings)
        io.error(warning);
    if (!result.error.isEmpty()) {
        io.error(result.error);
        return kExitFile;
    }
    QByteArray listing;
    for (const QString& path : result.written)
        listing += path.toLocal8Bit() + '\n';
    io.out(listing);
    return kExitDone;
}

} // namespace kv::console

// kv4870: the console program. Parses the command line and runs the command.
#include "console/commands.h"
#include "console/console_args.h"
#include "console/console_docs.h"
#include "console/exit_codes.h"
#include "console/frame_trace.h"
#include "console/log_command.h"

#include <QCoreApplication>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The window's settings: the port assignments it saved apply here too.
    QCoreApplication::setOrganizationName(QStringLiteral("Tarvix"));
    QCoreApplication::setApplicationName(QStringLiteral("kv4870-setting"));
    using namespace kv::console;
    // Hidden, for the build: every man page and both completions into a folder.
    if (app.arguments().size() == 3 && app.arguments()[1] == QStringLiteral("--write-docs"))
        return writeDocs(app.arguments()[2]) ? kExitDone : kExitFile;
    // kv4870 log has options of its own (console/log_command.h).
    if (app.arguments().size() > 1 && app.arguments().at(1) == QStringLiteral("log"))
        return runLogCommand(app.arguments());
    const ParseOutcome parsed = parseCommandLine(app.arguments());
    if (!parsed.args) {
        std::FILE* to = parsed.exitCode == kExitDone ? stdout : stderr;
        std::fputs(parsed.text.toLocal8Bit().constData(), to);
        if (!parsed.text.endsWith(u'\n')) std::fputc('\n', to);
        return parsed.exitCode;
    }
    for (const QString& note : parsed.args->notes)
        std::fprintf(stderr, "kv4870: %s\n", note.toLocal8Bit().constData());
    bool progressLine = false;
    ConsoleOutput io;
    io.out = [&progressLine](const QByteArray& bytes) {
        if (progressLine) std::fputc('\n', stderr); // the progress line stays whole
        progressLine = false;
        std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
        std::fflush(stdout);
    };
    io.error = [&progressLine](const QString& line) {
        if (progressLine) std::fputc('\n', stderr);
        progressLine = false;
        std::fprintf(stderr, "kv4870: %s\n", line.toLocal8Bit().constData());
    };
    // -v: the steps and frames as lines of their own, after a progress line.
    const auto verboseLine = [&progressLine](const QString& line) {
        if (progressLine) std::fputc('\n', stderr);
        progressLine = false;
        std::fprintf(stderr, "kv4870: %s\n", line.toLocal8Bit().constData());
    };
    FrameTrace trace(verboseLine);
    if (parsed.args->verbose) {
        io.verbose = verboseLine;
        io.trace = &trace;
    }
    io.progress = [&progressLine](const QString& line) {
        std::fprintf(stderr, "\r%s\033[K", line.toLocal8Bit().constData());
        progressLine = true;
    };
#ifdef Q_OS_UNIX
    // The progress line rewrites itself with control sequences: only on a
    // terminal that has them, and never when asked for no colours or quiet.
    const QByteArray term = qgetenv("TERM");
    io.progressShown = ::isatty(STDERR_FILENO) == 1 && !parsed.args->quiet &&
                       !qEnvironmentVariableIsSet("NO_COLOR") && term != "dumb" && !term.isEmpty();
#endif
    int code = kExitUsage;
    switch (parsed.args->command) {
    case Command::Read:
        code = runRead(*parsed.args, io);
        break;
    case Command::Set:
        code = runSet(*parsed.args, io);
        break;
    case Command::Lp:
        code = runLp(*parsed.args, io);
        break;
    case Command::Scan:
        code = runScan(*parsed.args, io);
        break;
    case Command::Monitor:
        code = runMonitor(*parsed.args, io);
        break;
    case Command::Export:
        code = runExport(*parsed.args, io);
        break;
    case Command::Profile:
        code = runProfile(*parsed.args, io);
        break;
    }
    if (progressLine) std::fputc('\n', stderr);
    return code;
}

#pragma once

#include "patience.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>

namespace kvtest {

// One run of the kv4870 program of this build.
struct ConsoleRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    bool finished = false;
};

inline QString consoleBinary() {
    return QStringLiteral(KV_CONSOLE_PATH);
}

inline ConsoleRun runConsole(const QStringList& args, int timeoutMs = kvtest::kPatienceMs) {
    QProcess p;
    p.start(consoleBinary(), args);
    ConsoleRun r;
    if (!p.waitForStarted(kvtest::kPatienceMs)) return r;
    r.finished = p.waitForFinished(timeoutMs);
    if (!r.finished) {
        p.kill();
        p.waitForFinished(kvtest::kPatienceMs);
    }
    // A run stopped here has no exit code of its own (QProcess would say 0).
    r.exitCode = r.finished && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// The lines of a run's stderr, each without its line end.
inline QList<QByteArray> errorLines(const ConsoleRun& r) {
    QList<QByteArray> lines = r.err.split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
    return lines;
}

} // namespace kvtest

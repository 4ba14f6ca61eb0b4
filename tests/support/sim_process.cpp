/*
 * Starts the simulator as a child process and returns only once a test can connect to it, or
 * reports failure after a bounded wait. On a pseudo-terminal the sign of readiness is the link
 * file; behind a gateway it is the first printed line, which also carries the address. The port-3
 * starts then export that device through the environment, so they must run before the tool looks
 * it up.
 */
#include "sim_process.h"
#include "patience.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <fcntl.h>
#include <unistd.h>

namespace kvtest {

// Stopping here, before the members are destroyed, ends the child while its temporary folder still
// exists.
SimProcess::~SimProcess() {
    stop();
}

QString SimProcess::binary() {
#ifdef KV_METER_SIM_PATH
    return QStringLiteral(KV_METER_SIM_PATH);
#else
    return QString();
#endif
}

bool SimProcess::start(const QStringList& extraArgs) {
    if (binary().isEmpty() || !QFileInfo::exists(binary())) return false;
    proc_.setProcessChannelMode(QProcess::MergedChannels);
    proc_.start(binary(), QStringList{"--link", linkPath()} + extraArgs);
    if (!proc_.waitForStarted(kvtest::kPatienceMs)) return false;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kvtest::kPatienceMs) {
        if (QFileInfo::exists(linkPath())) return true;
        if (proc_.state() != QProcess::Running) return false;
        QThread::msleep(20);
    }
    return false;
}

bool SimProcess::startAsPort3(const QStringList& extraArgs) {
    if (!start(QStringList{"--wire-log", wireLogPath(), "--control", controlPath()} + extraArgs))
        return false;
    qputenv("KV4870_COM3", linkPath().toLocal8Bit());
    return true;
}

bool SimProcess::startNetworkAsPort3(const QString& network, const QStringList& extraArgs) {
    if (binary().isEmpty() || !QFileInfo::exists(binary())) return false;
    proc_.setProcessChannelMode(QProcess::MergedChannels);
    proc_.start(binary(), QStringList{network, "127.0.0.1:0", "--wire-log", wireLogPath(),
                                      "--control", controlPath()} +
                              extraArgs);
    if (!proc_.waitForStarted(kvtest::kPatienceMs)) return false;
    QElapsedTimer waited;
    waited.start();
    // The output is gathered in out_ because the address line may arrive in pieces; output() later
    // returns these bytes too.
    while (waited.elapsed() < kvtest::kPatienceMs && !out_.contains('\n')) {
        if (proc_.state() != QProcess::Running) return false;
        proc_.waitForReadyRead(100);
        out_ += proc_.readAll();
    }
    const QString first = QString::fromLocal8Bit(out_.left(out_.indexOf('\n'))).trimmed();
    if (!first.contains(QLatin1String("://127.0.0.1:"))) return false;
    device_ = first;
    qputenv("KV4870_COM3", device_.toLocal8Bit());
    return true;
}

bool SimProcess::control(const QByteArray& lines) const {
    // Non-blocking: a simulator that has gone away must not hang the test.
    const int fd = ::open(controlPath().toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) return false;
    // A partial write counts as failure, since the simulator would then have only part of the
    // commands.
    const bool ok = ::write(fd, lines.constData(), size_t(lines.size())) == lines.size();
    ::close(fd);
    return ok;
}

// Asks politely first and kills only after three seconds, so a hung simulator delays a test by a
// bounded time.
void SimProcess::stop() {
    if (proc_.state() == QProcess::NotRunning) return;
    proc_.terminate();
    if (!proc_.waitForFinished(3000)) {
        proc_.kill();
        proc_.waitForFinished(3000);
    }
}

QString SimProcess::output() {
    out_ += proc_.readAll();
    return QString::fromLocal8Bit(out_);
}

} // namespace kvtest

#include "sim_process.h"

#include <QFileInfo>
#include <QThread>

namespace kvtest {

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
    if (binary().isEmpty() || !QFileInfo::exists(binary()))
        return false;
    proc_.setProcessChannelMode(QProcess::MergedChannels);
    proc_.start(binary(), QStringList{"--link", linkPath()} + extraArgs);
    if (!proc_.waitForStarted(5000))
        return false;
    for (int i = 0; i < 100; ++i) {
        if (QFileInfo::exists(linkPath()))
            return true;
        if (proc_.state() != QProcess::Running)
            return false;
        QThread::msleep(50);
    }
    return false;
}

void SimProcess::stop() {
    if (proc_.state() == QProcess::NotRunning)
        return;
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

#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace kvtest {

// Runs kv4870-meter-sim on a pseudo-terminal linked into a temporary folder,
// for end-to-end tests of the tool's real code against the simulated meter.
class SimProcess {
public:
    SimProcess() = default;
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Starts the simulator with `extraArgs` and waits until its link exists.
    bool start(const QStringList& extraArgs = {});
    void stop();

    QString linkPath() const { return dir_.filePath("meter"); }
    QString wireLogPath() const { return dir_.filePath("wire.log"); }
    QString controlPath() const { return dir_.filePath("control"); }
    QString folder() const { return dir_.path(); }
    QString output();

    static QString binary();

private:
    QTemporaryDir dir_;
    QProcess proc_;
    QByteArray out_;
};

} // namespace kvtest

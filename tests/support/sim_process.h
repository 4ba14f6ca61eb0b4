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
    // Starts it with a wire log and a control FIFO, and makes its link the
    // tool's port 3 (KV4870_COM3).
    bool startAsPort3(const QStringList& extraArgs = {});
    // Starts it behind a gateway on 127.0.0.1 at a free port (`network`:
    // "--tcp" or "--rtu-tcp") with a wire log and a control FIFO, waits for
    // the address it prints and makes that the tool's port 3.
    bool startNetworkAsPort3(const QString& network, const QStringList& extraArgs = {});
    // What the tool opens: the link, or the gateway's address.
    QString device() const { return device_.isEmpty() ? linkPath() : device_; }
    // Writes lines to the running simulator's control FIFO.
    bool control(const QByteArray& lines) const;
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
    QString device_;
};

} // namespace kvtest

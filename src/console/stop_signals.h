#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

namespace kv::console {

// SIGINT and SIGTERM as an event of the event loop: the running command
// finishes what it is doing (a pass, a batch) and stops. Only one instance
// may exist at a time (a signal handler has nowhere else to write).
class StopSignals final : public QObject {
    Q_OBJECT
  public:
    StopSignals();
    ~StopSignals() override;

    bool requested() const { return signal_ != 0; }
    int signalNumber() const { return signal_; }

  signals:
    void stopRequested();

  private:
    void onReadable();
    std::unique_ptr<QSocketNotifier> notifier_;
    int signal_ = 0;
};

} // namespace kv::console

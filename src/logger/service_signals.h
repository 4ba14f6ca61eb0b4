#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

namespace kv::logger {

// SIGINT, SIGTERM and SIGHUP as events of the main thread's loop (a signalfd).
// Make it before any thread starts: the threads inherit the blocked mask, so
// the signals come only here.
class ServiceSignals final : public QObject {
    Q_OBJECT
  public:
    ServiceSignals();
    ~ServiceSignals() override;

  signals:
    void stopRequested(int signal);
    void reloadRequested();

  private:
    void onReadable();
    std::unique_ptr<QSocketNotifier> notifier_;
    int fd_ = -1;
};

// Tells systemd (Type=notify) where the service stands; nothing outside systemd.
void notifyReady();
void notifyReloading();
void notifyStopping();
void notifyStatus(const QString& text);
// Watchdog keep-alive every half of WATCHDOG_USEC, when the unit asks for one.
void startWatchdog(QObject* parent);

} // namespace kv::logger

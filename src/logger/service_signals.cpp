/*
 * Turns the process's stop and reload signals into Qt signals and reports its state to systemd
 * through sd_notify. The constructor blocks three signals and opens a signalfd for them; a socket
 * notifier on that descriptor calls onReadable() from the event loop, which emits
 * reloadRequested() for SIGHUP and stopRequested() with the signal's number for the others.
 */
#include "logger/service_signals.h"

#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <sys/signalfd.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

namespace kv::logger {

ServiceSignals::ServiceSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    fd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd_ < 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &ServiceSignals::onReadable);
}

ServiceSignals::~ServiceSignals() {
    // The notifier goes first, while the descriptor it watches is still open.
    notifier_.reset();
    if (fd_ >= 0) ::close(fd_);
}

void ServiceSignals::onReadable() {
    signalfd_siginfo info{};
    // Bounded: the descriptor is non-blocking and holds few signals.
    for (int i = 0; i < 64 && ::read(fd_, &info, sizeof info) == sizeof info; ++i) {
        if (info.ssi_signo == SIGHUP)
            emit reloadRequested();
        else
            emit stopRequested(int(info.ssi_signo));
    }
}

void notifyReady() {
    sd_notify(0, "READY=1");
}

void notifyReloading() {
    sd_notify(0, "RELOADING=1");
}

void notifyStopping() {
    sd_notify(0, "STOPPING=1");
}

void notifyStatus(const QString& text) {
    sd_notify(0, ("STATUS=" + text.toUtf8()).constData());
}

void startWatchdog(QObject* parent) {
    uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) <= 0 || usec == 0) return;
    auto* timer = new QTimer(parent);
    QObject::connect(timer, &QTimer::timeout, [] { sd_notify(0, "WATCHDOG=1"); });
    // Microseconds to half as many milliseconds: 30000000 gives a beat every 15000 ms. The floor
    // is 100 ms.
    timer->start(int(std::max<uint64_t>(usec / 2000, 100)));
}

} // namespace kv::logger

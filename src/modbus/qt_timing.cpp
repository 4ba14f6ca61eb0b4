/*
 * Reads the steady clock and runs pending Qt events with an upper limit on the sleep. runPending
 * converts its limit and passes it to runPendingUs, which polls once for zero and otherwise arms a
 * timer and waits for an event. On Linux that timer is a file descriptor watched by a notifier;
 * where it cannot be armed, the QTimer wake_ takes its place.
 */
#include "modbus/qt_timing.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>

#ifdef Q_OS_LINUX
#include <sys/timerfd.h>
#include <unistd.h>
#endif

namespace kv {

ClockReading SteadyClock::now() {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    // 1234567 us becomes 1234 ms and 567 us. The millisecond part wraps after about 49.7 days, so
    // compare readings by unsigned difference.
    return {static_cast<std::uint32_t>(us / 1000), static_cast<std::uint32_t>(us % 1000)};
}

std::uint32_t SteadyClock::nowMs() {
    return now().ms;
}

QtEventPump::QtEventPump() {
    wake_.setSingleShot(true);
    wake_.setTimerType(Qt::PreciseTimer);
#ifdef Q_OS_LINUX
    // Qt's timers count whole milliseconds; a timer file descriptor ends the
    // sleep at the microsecond a wait is over, with a single wake-up.
    timerFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    // Without a descriptor timerFd_ stays negative, which makes armWakeUp return false.
    if (timerFd_ >= 0) {
        timerNotifier_ = std::make_unique<QSocketNotifier>(timerFd_, QSocketNotifier::Read);
        QObject::connect(timerNotifier_.get(), &QSocketNotifier::activated, timerNotifier_.get(),
                         [this] {
                             // The read empties the descriptor; left unread, it would stay
                             // readable and activate the notifier again and again.
                             std::uint64_t expirations = 0;
                             if (::read(timerFd_, &expirations, sizeof expirations) > 0)
                                 timerFired_ = true;
                         });
    }
#endif
}

QtEventPump::~QtEventPump() {
#ifdef Q_OS_LINUX
    // The notifier goes first so that it does not watch a descriptor that is already closed.
    timerNotifier_.reset();
    if (timerFd_ >= 0) ::close(timerFd_);
#endif
}

void QtEventPump::runPending(std::uint32_t maxSleepMs) {
    runPendingUs(maxSleepMs * 1000);
}

void QtEventPump::runPendingUs(std::uint32_t maxSleepUs) {
    // Zero must not reach armWakeUp: a zero time disarms a timer descriptor, and the wait would
    // have no end of its own.
    if (maxSleepUs == 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    if (armWakeUp(maxSleepUs)) {
        // The timer's own event, or any other, ends the sleep.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        disarmWakeUp();
        return;
    }
    // Rounded up so the sleep is not cut short: 1500 us becomes 2 ms.
    wake_.start(static_cast<int>((maxSleepUs + 999) / 1000));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    wake_.stop();
}

bool QtEventPump::armWakeUp(std::uint32_t us) {
#ifdef Q_OS_LINUX
    if (timerFd_ < 0) return false;
    itimerspec timeout{};
    // 1500000 us is split into 1 s and 500000000 ns. The interval stays zero, so the timer fires
    // once.
    timeout.it_value.tv_sec = static_cast<time_t>(us / 1000000);
    timeout.it_value.tv_nsec = static_cast<long>(us % 1000000) * 1000;
    // Cleared before arming, so disarmWakeUp judges by this sleep's expiry and not by an earlier
    // one.
    timerFired_ = false;
    return ::timerfd_settime(timerFd_, 0, &timeout, nullptr) == 0;
#else
    (void)us;
    return false;
#endif
}

void QtEventPump::disarmWakeUp() {
#ifdef Q_OS_LINUX
    if (timerFired_) return;
    // Another event came first: the timer must not wake a later sleep.
    itimerspec off{};
    ::timerfd_settime(timerFd_, 0, &off, nullptr);
#endif
}

} // namespace kv

#include "modbus/qt_timing.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <thread>

namespace kv {

namespace {
using Steady = std::chrono::steady_clock;
using std::chrono::milliseconds;
} // namespace

std::uint32_t SteadyClock::nowMs() {
    const auto ms = std::chrono::duration_cast<milliseconds>(Steady::now().time_since_epoch());
    return static_cast<std::uint32_t>(ms.count());
}

QtEventPump::QtEventPump() {
    wake_.setSingleShot(true);
    wake_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&wake_, &QTimer::timeout, [this] { timedOut_ = true; });
}

void QtEventPump::runPending(std::uint32_t maxSleepMs) {
    if (maxSleepMs == 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    // The waits count whole milliseconds of SteadyClock, so the sleep ends
    // exactly when that clock has moved on by maxSleepMs. The event
    // dispatcher may wake up to a millisecond after its timer is due; it is
    // therefore woken a millisecond early and the rest is slept here.
    const auto deadline =
        std::chrono::floor<milliseconds>(Steady::now()) + milliseconds(maxSleepMs);
    const auto early = std::chrono::floor<milliseconds>(deadline - Steady::now()) - milliseconds(1);
    if (early.count() > 0) {
        timedOut_ = false;
        // The single-shot timer bounds the sleep; any other event ends it sooner.
        wake_.start(early);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        wake_.stop();
        if (!timedOut_) return; // an event came: the caller looks again
    } else {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    std::this_thread::sleep_until(deadline);
}

} // namespace kv

#include "modbus/qt_timing.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>

namespace kv {

std::uint32_t SteadyClock::nowMs() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<std::uint32_t>(ms.count());
}

QtEventPump::QtEventPump() {
    wake_.setSingleShot(true);
    wake_.setTimerType(Qt::PreciseTimer);
}

void QtEventPump::runPending(std::uint32_t maxSleepMs) {
    if (maxSleepMs == 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    // The single-shot timer bounds the sleep; any other event ends it sooner.
    wake_.start(static_cast<int>(maxSleepMs));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    wake_.stop();
}

} // namespace kv

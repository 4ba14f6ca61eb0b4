/*
 * Drives one line from a single-shot timer: runNext reopens the line if needed, polls at most one
 * due meter and lets scheduleNext arm the timer again. passOf turns a pass into a record or, when
 * nothing answered, into a growing delay for that meter. start has to come first, since it creates
 * the session and the poller and starts the clock behind the due times. A stop or a device removal
 * during a pass only sets a flag, which runNext acts on once the pass has returned.
 */
#include "logger/line_poller.h"

#include "ports/console_poll.h"
#include "ports/line_session.h"

#include <QThread>
#include <algorithm>

namespace kv::logger {

namespace {
// `first`, doubled for each failure after the first, at most `most`.
int backOffMs(int first, int failures, int most) {
    // With first 1000 and most 30000, five failures give 16000 and six give 32000, cut to 30000.
    // The 64-bit type keeps the last doubling from overflowing.
    qint64 ms = first;
    for (int i = 1; i < failures && ms < most; ++i)
        ms *= 2;
    return int(std::min<qint64>(ms, most));
}
} // namespace

LinePoller::LinePoller(LineEntry line) : line_(std::move(line)), next_(new QTimer(this)) {
    for (const MeterEntry& m : line_.meters)
        meters_.push_back(Meter{m, 0, 0, false, {}});
    next_->setSingleShot(true);
    next_->setTimerType(Qt::PreciseTimer);
    connect(next_, &QTimer::timeout, this, &LinePoller::runNext);
}

LinePoller::~LinePoller() = default;

void LinePoller::start() {
    LineArgs args;
    args.device = line_.device;
    args.portNumber = line_.portNumber;
    args.baud = line_.baud;
    args.stopBits = line_.stopBits;
    args.timeoutMs = line_.timeoutMs;
    args.attempts = line_.attempts;
    args.retryExceptions = line_.retryExceptions;
    // Only a starting value: passOf sets the address of its own meter before each pass.
    args.address = std::uint16_t(line_.meters.value(0).address);
    session_ = std::make_unique<LineSession>(args);
    session_->setObserver(&observer_);
    session_->port().setRemovedHandler([this](const QString&) { lost_ = true; });
    poller_ = std::make_unique<ConsolePoller>(*session_);
    clock_.start();
    next_->start(0);
}

void LinePoller::stop() {
    stopping_ = true;
    // A stop that arrives while a pass waits must not destroy the session and poller in use;
    // runNext then calls finish after the pass.
    if (!passRunning_) finish();
}

void LinePoller::finish() {
    next_->stop();
    for (Meter& m : meters_)
        if (m.online) {
            m.online = false;
            emit availability(line_.label(), m.entry.address, m.serial, false);
        }
    // The poller was built on a reference to the session, so it goes first.
    poller_.reset();
    session_.reset();
    emit stopped();
}

bool LinePoller::reopen() {
    if (clock_.elapsed() < reopenDueMs_) return false;
    QString error;
    if (session_->open(error)) {
        if (reopenFailures_ > 0 || lost_)
            emit message(6, QStringLiteral("%1: open again").arg(line_.label()));
        open_ = true;
        lost_ = false;
        reopenFailures_ = 0;
        return true;
    }
    ++reopenFailures_;
    const int wait = backOffMs(1000, reopenFailures_, kMaxBackOffMs);
    reopenDueMs_ = clock_.elapsed() + wait;
    emit message(3, QStringLiteral("%1 (trying again in %2 s)").arg(error).arg(wait / 1000.0));
    return false;
}

void LinePoller::lose(const QString& why) {
    emit message(3, QStringLiteral("%1: %2; its meters are off line").arg(line_.label(), why));
    session_->port().setPortOpen(false);
    open_ = false;
    for (Meter& m : meters_)
        if (m.online) {
            m.online = false;
            emit availability(line_.label(), m.entry.address, m.serial, false);
        }
    // Counting the loss as the first failure makes the first reopening wait 1 s and a failed one 2
    // s.
    reopenFailures_ = 1;
    reopenDueMs_ = clock_.elapsed() + backOffMs(1000, reopenFailures_, kMaxBackOffMs);
}

void LinePoller::runNext() {
    if (stopping_) return finish();
    if (!open_ && !reopen()) return scheduleNext();
    // The next due meter after the last one polled, so that each gets its turn.
    const qint64 now = clock_.elapsed();
    for (std::size_t k = 0; k < meters_.size(); ++k) {
        // With three meters and turn_ at 2 the order is 2, 0, 1; if meter 0 is the one due, turn_
        // becomes 1.
        Meter& m = meters_[(turn_ + k) % meters_.size()];
        if (m.dueMs > now) continue;
        turn_ = (turn_ + k + 1) % meters_.size();
        passRunning_ = true;
        passOf(m);
        passRunning_ = false;
        if (stopping_) return finish();
        if (lost_) lose(QStringLiteral("the device went away"));
        break;
    }
    scheduleNext();
}

void LinePoller::scheduleNext() {
    // The clamp turns an overdue time into 0 and, on a line without meters, this maximum into
    // kMaxOfflineRetryMs.
    qint64 due = open_ ? std::numeric_limits<qint64>::max() : reopenDueMs_;
    if (open_)
        for (const Meter& m : meters_)
            due = std::min(due, m.dueMs);
    next_->start(int(std::clamp<qint64>(due - clock_.elapsed(), 0, kMaxOfflineRetryMs)));
}

void LinePoller::passOf(Meter& m) {
    const qint64 started = clock_.elapsed();
    session_->address() = std::uint16_t(m.entry.address);
    const PassReadings readings = poller_->pass();
    emit counters(line_.label(), observer_.counters());
    const QStringList failed = failedReadsOf(readings);
    if (failed.size() == 5) { // not one read came back
        ++m.failures;
        // Counted from the end of the pass, because a silent one may itself take long. A period of
        // 60 s gives waits of 60, 120, 240 and then 300 s.
        m.dueMs = clock_.elapsed() + backOffMs(std::max(m.entry.periodMs, kFirstOfflineRetryMs),
                                               m.failures, kMaxOfflineRetryMs);
        // The first failure is also told for a meter that was never on line; repeated ones stay
        // quiet.
        if (m.online || m.failures == 1) {
            m.online = false;
            emit message(4, QStringLiteral("%1: the meter at address %2 does not answer; off line")
                                .arg(line_.label())
                                .arg(m.entry.address));
            emit availability(line_.label(), m.entry.address, m.serial, false);
        }
        return;
    }
    m.failures = 0;
    // Counted from the start of the pass, so its duration does not stretch the period: begun at
    // 10000 with a period of 5000, the next is due at 15000. Periods missed by a long pass are not
    // made up.
    m.dueMs = started + m.entry.periodMs;
    LogRecord r = buildLogRecord(readings, observer_.lastReply(), m.entry.address, line_.label(),
                                 m.entry.name, m.entry.quantities);
    // A pass without a serial keeps the last known one for the availability signals.
    if (!r.serial.isEmpty()) m.serial = r.serial;
    if (!m.online) {
        m.online = true;
        emit message(6, QStringLiteral("%1: the meter at address %2 (%3) is on line")
                            .arg(line_.label())
                            .arg(m.entry.address)
                            .arg(m.serial));
        emit availability(line_.label(), m.entry.address, m.serial, true);
    }
    emit record(r);
}

} // namespace kv::logger

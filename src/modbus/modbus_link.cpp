#include "modbus/modbus_link.h"

#include "modbus/frames.h"

#include <algorithm>
#include <utility>

namespace kv {

namespace {
const QString kAddressError = QStringLiteral("Address Error");
const QString kCrcError = QStringLiteral("CRC Error");
const QString kGiveUp = QStringLiteral("Communication Error! Retry 5 times!");
constexpr int kExceptionReplyBytes = 5; // address, function | 0x80, code, CRC

} // namespace

ModbusLink::ModbusLink(SerialPort& port, Clock& clock, EventPump& pump, const bool& isOnLine,
                       Hooks hooks)
    : ModbusLink(port, clock, pump, isOnLine, std::move(hooks), Limits{}) {}

ModbusLink::ModbusLink(SerialPort& port, Clock& clock, EventPump& pump, const bool& isOnLine,
                       Hooks hooks, Limits limits)
    : port_(port), clock_(clock), pump_(pump), isOnLine_(isOnLine), hooks_(std::move(hooks)),
      limits_(limits) {}

const QString& ModbusLink::giveUpText() {
    return kGiveUp;
}

void ModbusLink::resetPort() {
    port_.setInputLen(0);
    port_.clearInBuffer();
    crc.CRC_Init();
}

void ModbusLink::Wait_ms(std::uint32_t ms, const bool& flag) {
    waitSince(clock_.now(), ms, flag);
}

ClockReading ModbusLink::readingAt(std::uint32_t ms) const {
    if (ms == lastRx_.ms) return lastRx_;
    // Where in that millisecond it was taken is unknown: count from its end.
    return {ms, 999};
}

std::uint32_t ModbusLink::remainingUs(const ClockReading& start, std::uint32_t ms) {
    const ClockReading now = clock_.now();
    // The whole-millisecond rule alone decides for old readings, whose
    // microsecond difference would no longer be meaningful.
    if (elapsedMs(now.ms, start.ms) > ms) return 0;
    const std::int64_t left = std::int64_t{ms} * 1000 - elapsedUs(now, start);
    return left < 0 ? 0 : static_cast<std::uint32_t>(left + 1);
}

void ModbusLink::waitSince(const ClockReading& start, std::uint32_t ms, const bool& flag) {
    std::uint32_t left = remainingUs(start, ms);
    if (left == 0) return;
    for (;;) {
        // Once the flag has fallen the events still run once, but without sleeping.
        pump_.runPendingUs(flag ? left : 0);
        if (!flag) return;
        left = remainingUs(start, ms);
        if (left == 0) return;
    }
}

std::int64_t ModbusLink::pollPeriodUs() {
    // A wait ends once more than 10 ms have passed: 10.001 ms on a clock that
    // counts microseconds, 11 whole milliseconds on one that does not.
    return clock_.countsMicroseconds() ? kPollWaitMs * 1000 + 1 : (kPollWaitMs + 1) * 1000;
}

bool ModbusLink::lookedLate(std::int64_t limitUs) {
    return elapsedUs(clock_.now(), sentAt_) > limitUs;
}

ModbusLink::Outcome ModbusLink::timedOut(const std::uint16_t& address, int attemptNo, bool late) {
    // What came is dropped before the next attempt either way; an observer
    // sees it first. A whole frame with a good CRC that stopped short of the
    // expected length came, but was the wrong reply.
    if (port_.portOpen()) {
        const QByteArray partial = held_ + port_.input();
        held_.clear();
        if (!late)
            if (const int code = exceptionReplyCode(partial, address); code >= 0)
                exceptionCode_ = code;
        if (!observer_) return Outcome::Failed;
        if (!late && isWholeWrongFrame(partial, address))
            observer_->replyReceived(partial, ReplyCheck::BadReply, clock_.now());
        else
            observer_->attemptTimedOut(partial, attemptNo, clock_.now());
    }
    return Outcome::Failed;
}

int ModbusLink::pollWaits(int maxWaits, bool rightAfterSending, int have) {
    const std::int64_t periodUs = pollPeriodUs();
    const ClockReading start = clock_.now();
    int target = 0;
    for (;;) {
        const std::int64_t elapsed = std::max<std::int64_t>(0, elapsedUs(clock_.now(), start));
        const int done = static_cast<int>(std::min<std::int64_t>(elapsed / periodUs, maxWaits));
        if (target > 0 && done >= target) return target;
        // Looks that cannot find the whole reply are slept through in one go,
        // on the schedule the plain waits would keep; the wait before a look
        // that can find it runs on its own, as do all waits once the flag has
        // fallen or another transaction has run inside this one.
        if (target > 0) have = port_.inBufferCount();
        target = nextUsefulLook(have, done, elapsed, periodUs, maxWaits, rightAfterSending);
        if (target <= done + 1 || !isOnLine_ || !Comm_Busy) {
            waitSince(later(start, static_cast<std::uint64_t>(periodUs * done)), kPollWaitMs,
                      isOnLine_);
            return done + 1;
        }
        pump_.runPendingUs(static_cast<std::uint32_t>(periodUs * target - elapsed));
    }
}

int ModbusLink::nextUsefulLook(int have, int done, std::int64_t elapsed, std::int64_t periodUs,
                               int maxWaits, bool rightAfterSending) {
    if (have >= Rx_Length) return done + 1;
    // Nothing has come although the meter has had its time: the first byte
    // wakes the wait, or the attempt runs out.
    if (have == 0 && !rightAfterSending && port_.signalNextArrival()) return maxWaits;
    // The missing bytes cannot arrive faster than the line carries them, less
    // what an adapter may hold back: no more than it received since the
    // request had gone out.
    const std::int64_t sinceRequest =
        elapsedUs(clock_.now(), sentAt_) -
        std::int64_t{port_.lineTimeUs(static_cast<int>(Tx_Buffer.size()))};
    const std::int64_t least = std::int64_t{port_.lineTimeUs(Rx_Length - have - 1)} -
                               std::clamp<std::int64_t>(sinceRequest, 0, kAdapterHoldUs);
    if (least > 0) {
        const std::int64_t look = (elapsed + least + periodUs - 1) / periodUs;
        if (look > done + 1) return static_cast<int>(std::min<std::int64_t>(look, maxWaits));
    }
    return done + 1;
}

std::optional<QByteArray> ModbusLink::Modbus_Read(const std::uint16_t& address,
                                                  std::uint8_t functionCode, std::uint16_t start,
                                                  std::uint16_t quantity) {
    if (!isOnLine_) return std::nullopt;
    Comm_Busy = true;
    Tx_Buffer =
        buildReadRequest(static_cast<std::uint8_t>(address), functionCode, start, quantity, crc);
    Rx_Length = readReplyLength(quantity);
    QByteArray reply;
    if (!runAttempts(address, true, reply)) return std::nullopt;
    Comm_Busy = false;
    return reply.mid(3, 2 * quantity);
}

void ModbusLink::Modbus_Write(const std::uint16_t& address, std::uint16_t start,
                              std::uint16_t quantity, std::span<const std::uint16_t> values) {
    if (!isOnLine_) return;
    Rx_Length = kWriteReplyLength;
    Comm_Busy = true;
    Comm_OK = true;
    Tx_Buffer =
        buildWriteRequest(static_cast<std::uint8_t>(address), start, values.first(quantity), crc);
    QByteArray reply;
    if (runAttempts(address, false, reply)) Comm_Busy = false;
}

void ModbusLink::Modbus_Write_Bytes(const std::uint16_t& address, std::uint16_t start,
                                    std::uint16_t byteCount, std::span<const std::uint8_t> bytes) {
    if (!isOnLine_) return;
    Comm_Busy = true;
    Comm_OK = true;
    Rx_Length = kWriteReplyLength;
    Tx_Buffer = buildWriteBytesRequest(static_cast<std::uint8_t>(address), start,
                                       bytes.first(byteCount), crc);
    QByteArray reply;
    if (runAttempts(address, false, reply)) Comm_Busy = false;
}

bool ModbusLink::runAttempts(const std::uint16_t& address, bool refreshAddress, QByteArray& reply) {
    Outcome outcome = Outcome::Failed;
    exceptionCode_ = -1;
    for (int attemptNo = 1; attemptNo <= limits_.attempts; ++attemptNo) {
        if (refreshAddress && static_cast<std::uint8_t>(Tx_Buffer[0]) != address)
            readdressRequest(Tx_Buffer, static_cast<std::uint8_t>(address), crc);
        outcome = attempt(address, attemptNo, reply);
        switch (outcome) {
        case Outcome::Success:
            return true;
        case Outcome::PortClosed:
            // Nothing more can be sent; the transaction is over either way, so it
            // must not leave the link looking busy to the download timer.
            Comm_Busy = false;
            return false;
        case Outcome::Failed:
            if (!port_.portOpen()) {
                Comm_Busy = false;
                return false;
            }
            port_.input();
            break;
        case Outcome::Abandoned:
            break;
        case Outcome::Refused:
            attemptNo = limits_.attempts; // the meter's answer is final
            break;
        }
    }
    if (outcome == Outcome::Abandoned)
        return false; // another transaction ran inside our wait and owns the result
    if (observer_) observer_->gaveUp(clock_.now());
    if (hooks_.status) hooks_.status(kGiveUp);
    Comm_Busy = false;
    Comm_OK = false;
    if (hooks_.giveUp) hooks_.giveUp();
    return false;
}

ModbusLink::Outcome ModbusLink::attempt(const std::uint16_t& address, int attemptNo,
                                        QByteArray& reply) {
    waitSince(readingAt(Last_Rx_Time), kSilenceMs, isOnLine_);
    if (!port_.portOpen()) return Outcome::PortClosed;
    port_.input(); // stale bytes from earlier traffic
    held_.clear();
    // The observer's time is read before the frame goes to the driver: a
    // process held up right after the write would otherwise stamp the
    // request late, once the reply had come, and show a reply time shorter
    // than the line allows (down to 0 ms on a busy machine).
    const ClockReading handedOver = observer_ ? clock_.now() : ClockReading{};
    port_.output(Tx_Buffer);
    sentAt_ = clock_.now();
    if (observer_) observer_->requestSent(Tx_Buffer, attemptNo, handedOver);
    if (limits_.responseAllowanceUs > 0) return awaitLineTimed(address, attemptNo, reply);
    // The last look falls after maxPolls waits; one more wait's time covers a
    // late wake-up. A reply first seen after that came (or could only be read)
    // after the attempt had run out, whatever held the program up meanwhile.
    const std::int64_t lookLimitUs = (std::int64_t{limits_.maxPolls} + 1) * pollPeriodUs();
    for (int polls = 0;;) {
        if (!Comm_Busy) return Outcome::Abandoned;
        const int have = static_cast<int>(held_.size()) + port_.inBufferCount();
        if (have >= Rx_Length)
            return lookedLate(lookLimitUs) ? timedOut(address, attemptNo, true)
                                           : takeReply(address, attemptNo, reply);
        if (limits_.exceptionIsFinal && held_.isEmpty() && have >= kExceptionReplyBytes) {
            held_ = port_.input();
            if (const int code = exceptionReplyCode(held_, address); code >= 0) {
                exceptionCode_ = code;
                if (observer_) observer_->attemptTimedOut(held_, attemptNo, clock_.now());
                lastRx_ = clock_.now();
                Last_Rx_Time = lastRx_.ms;
                return Outcome::Refused;
            }
        }
        if (++polls > limits_.maxPolls) return timedOut(address, attemptNo, false);
        polls += pollWaits(limits_.maxPolls - polls + 1, polls == 1, have) - 1;
    }
}

ModbusLink::Outcome ModbusLink::takeReply(const std::uint16_t& address, int attemptNo,
                                          QByteArray& reply) {
    if (!port_.portOpen()) return Outcome::PortClosed;
    reply = held_ + port_.input();
    held_.clear();
    lastRx_ = clock_.now();
    Last_Rx_Time = lastRx_.ms;
    if (reply.size() < Rx_Length) {
        // The port gave fewer bytes than it counted.
        if (observer_) observer_->attemptTimedOut(reply, attemptNo, lastRx_);
        return Outcome::Failed;
    }
    const ReplyCheck check = checkReplyTo(Tx_Buffer, reply, Rx_Length, address, crc);
    if (observer_) observer_->replyReceived(reply, check, lastRx_);
    switch (check) {
    case ReplyCheck::AddressError:
        if (hooks_.status) hooks_.status(kAddressError);
        return Outcome::Failed;
    case ReplyCheck::CrcError:
        if (hooks_.status) hooks_.status(kCrcError);
        return Outcome::Failed;
    case ReplyCheck::BadReply:
        return Outcome::Failed;
    case ReplyCheck::Ok:
        break;
    }
    return Outcome::Success;
}

ModbusLink::Outcome ModbusLink::awaitLineTimed(const std::uint16_t& address, int attemptNo,
                                               QByteArray& reply) {
    // Deadlines in microseconds since the request was written.
    std::int64_t deadline = std::int64_t{port_.lineTimeUs(static_cast<int>(Tx_Buffer.size()))} +
                            limits_.responseAllowanceUs;
    bool replyBegun = false;
    for (;;) {
        if (!Comm_Busy) return Outcome::Abandoned;
        const int have = port_.inBufferCount();
        if (have >= Rx_Length) {
            // Seen whole at the first look: it may have begun at the deadline
            // at the latest and then needed its own bytes' time.
            const std::int64_t limit =
                replyBegun ? deadline : deadline + port_.lineTimeUs(Rx_Length) + kAdapterHoldUs;
            return lookedLate(limit) ? timedOut(address, attemptNo, true)
                                     : takeReply(address, attemptNo, reply);
        }
        const std::int64_t elapsed = elapsedUs(clock_.now(), sentAt_);
        if (have > 0 && !replyBegun) {
            replyBegun = true;
            // Whatever started to come gets the time its remaining bytes need.
            deadline =
                std::max(deadline, elapsed + port_.lineTimeUs(Rx_Length - have) + kAdapterHoldUs);
        }
        if (elapsed >= deadline || !isOnLine_) return timedOut(address, attemptNo, false);
        std::int64_t sleep = deadline - elapsed;
        if (have > 0)
            // Look again once the missing bytes can have come.
            sleep = std::min<std::int64_t>(
                sleep, std::max<std::int64_t>(1000, port_.lineTimeUs(Rx_Length - have)));
        else if (!port_.signalNextArrival())
            sleep = std::min<std::int64_t>(sleep, kPollWaitMs * 1000);
        pump_.runPendingUs(static_cast<std::uint32_t>(sleep));
    }
}
} // namespace kv

/*
 * Plays a serial line and its event pump in virtual time, so waits and timeouts cost no real time.
 * A frame passed to output() goes to the responder, whose chunks inject() queues by due time; they
 * reach the receive buffer when inBufferCount() or input() next collects what is due. The pump
 * moves the clock, cutting a sleep short when the time given by wakeAt falls within it. The last
 * functions build Modbus frames with their CRC.
 */
#include "fake_serial_port.h"

#include "modbus/crc.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>

namespace kvtest {

void VirtualPump::runPending(std::uint32_t maxSleepMs) {
    ++calls;
    std::uint32_t sleep = std::max<std::uint32_t>(1, maxSleepMs);
    bool signalled = false;
    if (wakeAt) {
        if (const std::optional<std::uint32_t> due = wakeAt()) {
            // The signed difference holds across a wrap of the 32-bit clock, and a time already
            // past gives 0. At now 1000 and due 1250, a sleep of 300 is cut to 250 and signals; a
            // sleep of 100 runs whole and does not.
            const auto until = static_cast<std::uint32_t>(
                std::max(0, static_cast<std::int32_t>(*due - clock_.now)));
            signalled = until <= sleep;
            sleep = std::min(sleep, until);
        }
    }
    clock_.advance(sleep);
    // A signal wakes one sleep, as a port's read notifier fires once for
    // what arrived.
    if (signalled && woken) woken();
    if (processQtEvents) QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (onPump) onPump();
}

bool FakeSerialPort::setPortOpen(bool open) {
    if (open && failOpen) return false;
    if (open) ++opens;
    open_ = open;
    if (!open) {
        rx_.clear();
        pending_.clear();
    }
    return true;
}

void FakeSerialPort::deliverDue() {
    const std::uint32_t now = clock_.nowMs();
    while (!pending_.empty() && static_cast<std::int32_t>(now - pending_.front().dueMs) >= 0) {
        rx_.append(pending_.front().bytes);
        pending_.pop_front();
        arrivalAsked_ = false;
    }
}

int FakeSerialPort::inBufferCount() {
    if (!open_) return 0;
    deliverDue();
    return static_cast<int>(rx_.size());
}

void FakeSerialPort::clearInBuffer() {
    rx_.clear();
}

void FakeSerialPort::arrivalSignalled() {
    arrivalAsked_ = false;
}

bool FakeSerialPort::signalNextArrival() {
    if (!signalsArrival || !open_) return false;
    arrivalAsked_ = true;
    return true;
}

std::optional<std::uint32_t> FakeSerialPort::signalDue() const {
    if (!arrivalAsked_) return std::nullopt;
    // Bytes already received are due now, so the sleep ends at once.
    if (!rx_.isEmpty()) return clock_.nowMs();
    if (pending_.empty()) return std::nullopt;
    return pending_.front().dueMs;
}

QByteArray FakeSerialPort::input() {
    ++inputCalls;
    arrivalAsked_ = false;
    if (!open_) return {};
    deliverDue();
    QByteArray out;
    out.swap(rx_);
    return out;
}

void FakeSerialPort::output(const QByteArray& bytes) {
    sent.push_back({clock_.nowMs(), bytes});
    if (!responder) return;
    for (const Chunk& c : responder(bytes))
        inject(c.bytes, c.afterMs);
}

void FakeSerialPort::inject(const QByteArray& bytes, std::uint32_t afterMs) {
    const std::uint32_t due = clock_.nowMs() + afterMs;
    // Goes before the first later chunk, so chunks due at the same time keep the order they were
    // injected in.
    auto it = std::find_if(pending_.begin(), pending_.end(), [due](const Pending& p) {
        return static_cast<std::int32_t>(p.dueMs - due) > 0;
    });
    pending_.insert(it, Pending{due, bytes});
}

QByteArray withCrc(QByteArray body) {
    const std::uint16_t c = kv::crc16(body, static_cast<int>(body.size()));
    // Modbus sends the CRC low byte first, unlike its other 16-bit fields.
    body.append(static_cast<char>(c & 0xFF));
    body.append(static_cast<char>(c >> 8));
    return body;
}

QByteArray hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QByteArray readReply(const QByteArray& request, const QByteArray& data) {
    QByteArray body;
    body.append(request[0]);
    body.append(request[1]);
    body.append(static_cast<char>(data.size()));
    body.append(data);
    return withCrc(body);
}

QByteArray writeReply(const QByteArray& request) {
    // Address, function, register and count: what a write reply repeats of its request.
    return withCrc(request.left(6));
}

} // namespace kvtest

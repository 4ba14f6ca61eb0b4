#include "modbus/modbus_link.h"

#include "modbus/frames.h"

#include <utility>

namespace kv {

namespace {
const QString kAddressError = QStringLiteral("Address Error");
const QString kCrcError = QStringLiteral("CRC Error");
const QString kGiveUp = QStringLiteral("Communication Error! Retry 5 times!");
} // namespace

ModbusLink::ModbusLink(SerialPort& port, Clock& clock, EventPump& pump, const bool& isOnLine,
                       Hooks hooks)
    : port_(port), clock_(clock), pump_(pump), isOnLine_(isOnLine), hooks_(std::move(hooks)) {}

void ModbusLink::Wait_ms(std::uint32_t ms, const bool& flag) {
    Wait_ms_Since(clock_.nowMs(), ms, flag);
}

void ModbusLink::Wait_ms_Since(std::uint32_t start, std::uint32_t ms, const bool& flag) {
    std::uint32_t elapsed = elapsedMs(clock_.nowMs(), start);
    if (elapsed > ms) return;
    for (;;) {
        // Once the flag has fallen the events still run once, but without sleeping.
        pump_.runPending(flag ? ms + 1 - elapsed : 0);
        if (!flag) return;
        elapsed = elapsedMs(clock_.nowMs(), start);
        if (elapsed > ms) return;
    }
}

void ModbusLink::Modbus_Read(const std::uint16_t& address, std::uint8_t functionCode,
                             std::uint16_t start, std::uint16_t quantity) {
    if (!isOnLine_) return;
    Comm_Busy = true;
    Tx_Buffer =
        buildReadRequest(static_cast<std::uint8_t>(address), functionCode, start, quantity, crc);
    Rx_Length = readReplyLength(quantity);
    QByteArray reply;
    if (runAttempts(address, true, reply)) {
        Rx_Buffer.append(reply.constData() + 3, 2 * quantity);
        Comm_Busy = false;
    }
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
    for (int attemptNo = 1; attemptNo <= kAttempts; ++attemptNo) {
        if (refreshAddress && static_cast<std::uint8_t>(Tx_Buffer[0]) != address)
            readdressRequest(Tx_Buffer, static_cast<std::uint8_t>(address), crc);
        outcome = attempt(address, reply);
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
        }
    }
    if (outcome == Outcome::Abandoned)
        return false; // another transaction ran inside our wait and owns the result
    if (hooks_.status) hooks_.status(kGiveUp);
    Comm_Busy = false;
    Comm_OK = false;
    if (hooks_.giveUp) hooks_.giveUp();
    return false;
}

ModbusLink::Outcome ModbusLink::attempt(const std::uint16_t& address, QByteArray& reply) {
    Wait_ms_Since(Last_Rx_Time, kSilenceMs, isOnLine_);
    if (!port_.portOpen()) return Outcome::PortClosed;
    port_.input(); // stale bytes from earlier traffic
    port_.output(Tx_Buffer);
    for (int polls = 0;;) {
        if (!Comm_Busy) return Outcome::Abandoned;
        if (port_.inBufferCount() >= Rx_Length) {
            if (!port_.portOpen()) return Outcome::PortClosed;
            reply = port_.input();
            Last_Rx_Time = clock_.nowMs();
            if (reply.size() < Rx_Length)
                return Outcome::Failed; // the port gave fewer bytes than it counted
            switch (checkReply(reply, Rx_Length, address, crc)) {
            case ReplyCheck::AddressError:
                if (hooks_.status) hooks_.status(kAddressError);
                return Outcome::Failed;
            case ReplyCheck::CrcError:
                if (hooks_.status) hooks_.status(kCrcError);
                return Outcome::Failed;
            case ReplyCheck::Ok:
                return Outcome::Success;
            }
        }
        if (++polls > kMaxPolls) return Outcome::Failed;
        Wait_ms(kPollWaitMs, isOnLine_);
    }
}

} // namespace kv

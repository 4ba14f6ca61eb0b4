#pragma once

#include "modbus/crc.h"

#include <QByteArray>
#include <cstdint>
#include <span>

namespace kv {

// Request builders. Every 16-bit field goes high byte first; the CRC closes the
// frame low byte first. `crc` is left holding the frame's CRC.
QByteArray buildReadRequest(std::uint8_t address, std::uint8_t functionCode, std::uint16_t start,
                            std::uint16_t quantity, Crc& crc);
QByteArray buildWriteRequest(std::uint8_t address, std::uint16_t start,
                             std::span<const std::uint16_t> values, Crc& crc);
// `bytes` are whole registers in wire order: an even count (an odd one stops
// the program, as a caller's fault).
QByteArray buildWriteBytesRequest(std::uint8_t address, std::uint16_t start,
                                  std::span<const std::uint8_t> bytes, Crc& crc);

// Puts a new address into byte 0 of a request and recomputes its CRC.
void readdressRequest(QByteArray& request, std::uint8_t address, Crc& crc);

enum class ReplyCheck {
    Ok,
    AddressError,
    CrcError,
    BadReply, // whole, with a good CRC, but not the reply the request asks for
};

// Checks the first `length` bytes of a reply: the address first, then the CRC
// over bytes 0..length-3. Function code and byte count are not looked at.
// `reply` must hold at least `length` bytes.
ReplyCheck checkReply(const QByteArray& reply, int length, std::uint16_t address, Crc& crc);

// The checks above, then what the request asks of its reply: the same function
// code, for a read a byte count of twice the registers asked for, for a write
// the echo of its first register and count. A frame shorter or longer than
// `length` whose own CRC is good (its length taken from its byte count, or
// the 8 bytes of a write echo) is a BadReply, not a CRC error.
ReplyCheck checkReplyTo(const QByteArray& request, const QByteArray& reply, int length,
                        std::uint16_t address, Crc& crc);

// What came before an attempt ran out, when it is a whole frame from
// `address` with a good CRC that is not an exception reply (e.g. a write echo
// cut short by its sender): a bad reply rather than silence.
bool isWholeWrongFrame(const QByteArray& partial, std::uint16_t address);

// The code of an exception reply (address, function | 0x80, code, good CRC)
// at the start of `partial`, from any address, or -1.
int exceptionReplyCode(const QByteArray& partial);
// The same, only from `address`.
int exceptionReplyCode(const QByteArray& partial, std::uint16_t address);

// Reply lengths: 2N + 5 for a read, 8 for a write.
constexpr int readReplyLength(std::uint16_t quantity) {
    return 2 * quantity + 5;
}
constexpr int kWriteReplyLength = 8;

} // namespace kv

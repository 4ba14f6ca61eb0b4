/*
 * Builds Modbus RTU requests and judges the replies to them. The builders pass each byte through
 * one append step that also feeds the caller's running CRC, so frame and CRC cannot drift apart,
 * and then close the frame with that CRC. Replies are checked in stages: address, CRC, then
 * agreement with the request. The remaining functions classify bytes that may not form the
 * expected reply, and they test sizes before they index.
 */
#include "modbus/frames.h"

namespace kv {
namespace {

void appendByte(QByteArray& frame, std::uint8_t b, Crc& crc) {
    frame.append(static_cast<char>(b));
    crc.CRC_Update(b);
}

void appendWord(QByteArray& frame, std::uint16_t w, Crc& crc) {
    appendByte(frame, static_cast<std::uint8_t>(w >> 8), crc);
    appendByte(frame, static_cast<std::uint8_t>(w & 0xFF), crc);
}

// Takes the CRC as const and appends past it: the two CRC bytes must not be folded into the sum
// they close. Despite its name, uchCRCHi is the low byte and goes first.
void closeFrame(QByteArray& frame, const Crc& crc) {
    frame.append(static_cast<char>(crc.uchCRCHi));
    frame.append(static_cast<char>(crc.uchCRCLo));
}

void writeHeader(QByteArray& frame, std::uint8_t address, std::uint16_t start,
                 std::uint16_t quantity, Crc& crc) {
    crc.CRC_Reset();
    appendByte(frame, address, crc);
    appendByte(frame, 16, crc);
    appendWord(frame, start, crc);
    appendWord(frame, quantity, crc);
    // The byte count is a single byte, so it is right only up to 127 registers; 10 registers give
    // 20.
    appendByte(frame, static_cast<std::uint8_t>(2 * quantity), crc);
}

} // namespace

QByteArray buildReadRequest(std::uint8_t address, std::uint8_t functionCode, std::uint16_t start,
                            std::uint16_t quantity, Crc& crc) {
    QByteArray frame;
    frame.reserve(8);
    crc.CRC_Reset();
    appendByte(frame, address, crc);
    appendByte(frame, functionCode, crc);
    appendWord(frame, start, crc);
    appendWord(frame, quantity, crc);
    closeFrame(frame, crc);
    return frame;
}

QByteArray buildWriteRequest(std::uint8_t address, std::uint16_t start,
                             std::span<const std::uint16_t> values, Crc& crc) {
    QByteArray frame;
    const auto n = static_cast<std::uint16_t>(values.size());
    // Nine bytes surround the data: address, function, start (2), quantity (2), byte count and CRC
    // (2).
    frame.reserve(9 + 2 * n);
    writeHeader(frame, address, start, n, crc);
    for (std::uint16_t v : values)
        appendWord(frame, v, crc);
    closeFrame(frame, crc);
    return frame;
}

QByteArray buildWriteBytesRequest(std::uint8_t address, std::uint16_t start,
                                  std::span<const std::uint8_t> bytes, Crc& crc) {
    // The request carries whole registers: an odd last byte would silently
    // be lost, so it is a caller's fault, in every build.
    if (bytes.size() % 2 != 0)
        qFatal("buildWriteBytesRequest: %zu bytes, not whole registers", bytes.size());
    QByteArray frame;
    const auto n = static_cast<std::uint16_t>(bytes.size() / 2);
    frame.reserve(9 + bytes.size());
    writeHeader(frame, address, start, n, crc);
    // The bytes are already in wire order, so they go out one by one with no swapping.
    for (std::size_t i = 0; i < 2u * n; ++i)
        appendByte(frame, bytes[i], crc);
    closeFrame(frame, crc);
    return frame;
}

void readdressRequest(QByteArray& request, std::uint8_t address, Crc& crc) {
    request[0] = static_cast<char>(address);
    // The last two bytes are the old CRC; they stay out of the new sum and are overwritten in
    // place, so the request keeps its length.
    const int body = static_cast<int>(request.size()) - 2;
    crc.CRC_Reset();
    crc.update(request, body);
    request[body] = static_cast<char>(crc.uchCRCHi);
    request[body + 1] = static_cast<char>(crc.uchCRCLo);
}

ReplyCheck checkReply(const QByteArray& reply, int length, std::uint16_t address, Crc& crc) {
    if (static_cast<std::uint8_t>(reply[0]) != address) return ReplyCheck::AddressError;
    crc.CRC_Reset();
    // The sum stops before the two CRC bytes, which are then compared with it, low byte at length
    // - 2.
    crc.update(reply, length - 2);
    if (static_cast<std::uint8_t>(reply[length - 1]) != crc.uchCRCLo ||
        static_cast<std::uint8_t>(reply[length - 2]) != crc.uchCRCHi)
        return ReplyCheck::CrcError;
    return ReplyCheck::Ok;
}

namespace {

int byteAt(const QByteArray& b, int i) {
    return static_cast<std::uint8_t>(b[i]);
}

bool crcGood(const QByteArray& frame, int length) {
    // Four bytes are the least that hold an address, a function code and a CRC. This also rejects
    // the 0 that ownLength gives when the reply does not state its length, and a stated length
    // that runs past the received bytes.
    if (length < 4 || frame.size() < length) return false;
    const std::uint16_t c = crc16(frame, length - 2);
    return byteAt(frame, length - 2) == (c & 0xFF) && byteAt(frame, length - 1) == (c >> 8);
}

// The length `reply` gives itself, when it says: a read's byte count, a
// write echo's fixed 8 bytes; 0 when it does not say.
int ownLength(const QByteArray& request, const QByteArray& reply) {
    if (reply.size() < 3 || reply[1] != request[1]) return 0;
    if (byteAt(request, 1) == 16) return kWriteReplyLength;
    return 5 + byteAt(reply, 2);
}

} // namespace

ReplyCheck checkReplyTo(const QByteArray& request, const QByteArray& reply, int length,
                        std::uint16_t address, Crc& crc) {
    const ReplyCheck designed = checkReply(reply, length, address, crc);
    // A wrong address outranks everything else, and a request under 6 bytes has no start and count
    // to compare with.
    if (designed == ReplyCheck::AddressError || request.size() < 6) return designed;
    if (designed == ReplyCheck::CrcError) {
        // A read of 2 registers expects 9 bytes. If the reply's byte count is 2, its own length is
        // 7, and a good CRC over those 7 bytes shows an intact frame of the wrong size rather than
        // a damaged one.
        const int own = ownLength(request, reply);
        return own != length && crcGood(reply, own) ? ReplyCheck::BadReply : designed;
    }
    if (reply[1] != request[1]) return ReplyCheck::BadReply;
    if (byteAt(request, 1) == 16) {
        // The echo names the first register and the count that were written.
        for (int i = 2; i < 6; ++i)
            if (reply[i] != request[i]) return ReplyCheck::BadReply;
        return ReplyCheck::Ok;
    }
    // Bytes 4 and 5 of the request are the register count, high byte first; a count of 10 calls
    // for a reply byte count of 20.
    const int quantity = byteAt(request, 4) << 8 | byteAt(request, 5);
    return byteAt(reply, 2) == 2 * quantity ? ReplyCheck::Ok : ReplyCheck::BadReply;
}

int exceptionReplyCode(const QByteArray& partial) {
    // Only the first five bytes are summed, so bytes after the exception reply do not hide it.
    if (partial.size() < 5 || (byteAt(partial, 1) & 0x80) == 0 || !crcGood(partial, 5)) return -1;
    return byteAt(partial, 2);
}

int exceptionReplyCode(const QByteArray& partial, std::uint16_t address) {
    // The size is tested first because byte 0 may not exist when nothing arrived.
    return partial.size() >= 5 && byteAt(partial, 0) == address ? exceptionReplyCode(partial) : -1;
}

bool isWholeWrongFrame(const QByteArray& partial, std::uint16_t address) {
    const int n = static_cast<int>(partial.size());
    if (n < 4 || byteAt(partial, 0) != address) return false;
    if ((byteAt(partial, 1) & 0x80) != 0 && n == 5) return false; // an exception reply
    // The CRC must close exactly at the last byte received, so a good frame with noise behind it
    // does not count.
    return crcGood(partial, n);
}

} // namespace kv

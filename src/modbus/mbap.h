#pragma once

#include <QByteArray>
#include <cstdint>

namespace kv {

// Modbus TCP's MBAP header: transaction id, protocol 0, the count of the bytes
// that follow (unit id and PDU), the unit id; all high byte first, no CRC.
constexpr int kMbapHeaderSize = 7;
// The unit id and the longest PDU (253 bytes).
constexpr int kMbapMaxLength = 254;
constexpr int kMbapMaxFrame = 6 + kMbapMaxLength;

// The Modbus TCP request carrying an RTU request (address, PDU, CRC): the
// address becomes the unit id and the CRC is left off. Empty when `rtu` is
// too short to hold an address, a function code and a CRC.
QByteArray mbapFromRtu(const QByteArray& rtu, std::uint16_t transactionId);

// The first frame at the start of a received stream.
struct MbapScan {
    enum class Status {
        Incomplete, // more bytes are needed for a whole frame
        Whole,      // a frame of `size` bytes
        Invalid,    // not a Modbus TCP frame: the stream is out of step
    };
    Status status = Status::Incomplete;
    int size = 0; // Whole: bytes the frame takes
    std::uint16_t transactionId = 0;
    std::uint8_t unitId = 0;
    QByteArray pdu;       // Whole: function code and data
    const char* why = ""; // Invalid: what is wrong
};
// Judges a frame by its header alone, so a length the gateway can never have
// meant (65535) is refused at once instead of waited for.
MbapScan scanMbap(const char* data, int size);
inline MbapScan scanMbap(const QByteArray& bytes) {
    return scanMbap(bytes.constData(), static_cast<int>(bytes.size()));
}

// The RTU reply the link checks: the unit id as the address, the PDU, a CRC.
QByteArray rtuFromMbap(std::uint8_t unitId, const QByteArray& pdu);

} // namespace kv

/*
 * Translates between RTU frames and Modbus TCP frames, so that code which works with RTU can talk
 * over a TCP stream. A request loses its CRC and gains a header; received bytes are scanned for
 * one whole frame, whose unit id and PDU can then be rebuilt as an RTU reply with a fresh CRC.
 * Nothing is kept between calls.
 */
#include "modbus/mbap.h"

#include "modbus/crc.h"

namespace kv {

namespace {
void appendWord(QByteArray& out, std::uint16_t w) {
    out.append(static_cast<char>(w >> 8));
    out.append(static_cast<char>(w & 0xFF));
}
std::uint16_t wordAt(const char* p) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(p[0]) << 8 |
                                      static_cast<std::uint8_t>(p[1]));
}
} // namespace

QByteArray mbapFromRtu(const QByteArray& rtu, std::uint16_t transactionId) {
    if (rtu.size() < 4) return {};
    // An 8-byte read request leaves 6 bytes here, so the length field is 6 and the TCP frame takes
    // 12 bytes.
    const auto unitAndPdu = rtu.size() - 2; // without the CRC
    if (unitAndPdu > kMbapMaxLength) return {};
    QByteArray out;
    out.reserve(6 + unitAndPdu);
    appendWord(out, transactionId);
    appendWord(out, 0);
    appendWord(out, static_cast<std::uint16_t>(unitAndPdu));
    out.append(rtu.constData(), unitAndPdu);
    return out;
}

MbapScan scanMbap(const char* data, int size) {
    MbapScan s;
    if (size < kMbapHeaderSize) return s;
    const std::uint16_t protocol = wordAt(data + 2);
    const std::uint16_t length = wordAt(data + 4);
    if (protocol != 0) {
        s.status = MbapScan::Status::Invalid;
        s.why = "protocol id is not 0";
        return s;
    }
    // A unit id and at least a function code; a PDU is at most 253 bytes.
    if (length < 2 || length > kMbapMaxLength) {
        s.status = MbapScan::Status::Invalid;
        s.why = "length field out of range";
        return s;
    }
    // The length field counts from the unit id, which follows the first 6 bytes. Until all of it
    // is there the status stays Incomplete.
    if (size < 6 + length) return s;
    s.status = MbapScan::Status::Whole;
    s.size = 6 + length;
    s.transactionId = wordAt(data);
    s.unitId = static_cast<std::uint8_t>(data[6]);
    // The unit id is counted in length but is not part of the PDU, hence the 1 less.
    s.pdu = QByteArray(data + kMbapHeaderSize, length - 1);
    return s;
}

QByteArray rtuFromMbap(std::uint8_t unitId, const QByteArray& pdu) {
    QByteArray out;
    out.reserve(pdu.size() + 3);
    out.append(static_cast<char>(unitId));
    out.append(pdu);
    // The CRC covers the unit id as well as the PDU, so it is computed once both are in place.
    const std::uint16_t c = crc16(out, static_cast<int>(out.size()));
    out.append(static_cast<char>(c & 0xFF));
    out.append(static_cast<char>(c >> 8));
    return out;
}

} // namespace kv

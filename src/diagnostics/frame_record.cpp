/*
 * Decodes the fixed fields of a request frame and classifies line events. The predicates look only
 * at the record passed in, so they give the same answer whenever they are called.
 */
#include "diagnostics/frame_record.h"

#include "modbus/crc.h"
#include "modbus/frames.h"

namespace kv {

namespace {
// Plain char may be signed, so a byte such as 0xFF would otherwise widen to -1 and spoil the
// shifts below.
int u8(const QByteArray& b, int i) {
    return static_cast<std::uint8_t>(b[i]);
}
} // namespace

bool requestFields(const QByteArray& frame, FrameRecord& into) {
    if (frame.size() < 6) return false;
    into.address = static_cast<std::uint8_t>(u8(frame, 0));
    into.function = static_cast<std::uint8_t>(u8(frame, 1));
    // Registers travel high byte first: 10 00 gives 0x10 << 8 | 0x00 = 4096.
    into.start = static_cast<std::uint16_t>(u8(frame, 2) << 8 | u8(frame, 3));
    into.quantity = static_cast<std::uint16_t>(u8(frame, 4) << 8 | u8(frame, 5));
    return true;
}

bool isForeignException(const FrameRecord& r) {
    return exceptionReplyCode(r.bytes) >= 0 && u8(r.bytes, 0) != r.address;
}

bool isErrorFrame(const FrameRecord& r) {
    switch (r.event) {
    case FrameEvent::Request:
        return false;
    case FrameEvent::Reply:
        return r.check != ReplyCheck::Ok;
    case FrameEvent::TimeOut:
    case FrameEvent::GiveUp:
        return true;
    }
    return false;
}

bool isWriteFrame(const FrameRecord& r) {
    return r.function == 16;
}

} // namespace kv

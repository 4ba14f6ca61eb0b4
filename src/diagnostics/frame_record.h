#pragma once

#include "modbus/frames.h"

#include <QByteArray>
#include <cstdint>

namespace kv {

enum class FrameEvent : std::uint8_t {
    Request, // a frame the tool sent
    Reply,   // a reply of the expected length, checked
    TimeOut, // an attempt ran out; `bytes` holds what came meanwhile
    GiveUp,  // the transaction's last attempt failed
};

// One event on the line as the link saw it, with the request it belongs to.
struct FrameRecord {
    std::int64_t monoUs = 0; // the link's clock, unwrapped, microseconds
    std::int64_t wallMs = 0; // the PC's clock, milliseconds since 1970 (UTC)
    QByteArray bytes;
    // The frame as it went over the network when that differs from `bytes`
    // (Modbus TCP's MBAP frame); empty on a serial line.
    QByteArray wire;
    std::int32_t responseUs = -1; // Reply, TimeOut: since the request went out
    FrameEvent event = FrameEvent::Request;
    ReplyCheck check = ReplyCheck::Ok; // Reply only
    std::uint8_t attempt = 0;          // 1..attempts
    // The transaction's request: its address, function code, first register
    // and register count.
    std::uint8_t address = 0;
    std::uint8_t function = 0;
    std::uint16_t start = 0;
    std::uint16_t quantity = 0;
};

// The request fields of a read (3, 4) or write (16) request; false when
// `frame` is too short to hold them.
bool requestFields(const QByteArray& frame, FrameRecord& into);

// An exception reply that names another address than the record's request:
// another slave's answer, not the asked meter's refusal.
bool isForeignException(const FrameRecord& r);

bool isErrorFrame(const FrameRecord& r);
bool isWriteFrame(const FrameRecord& r);

} // namespace kv

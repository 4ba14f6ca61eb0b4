/*
 * Each link callback builds a partial record and hands it to record(), which adds the times and
 * the current request's fields, then feeds the statistics, the ring and the listeners in that
 * order. Replies, time-outs and give-ups carry no request of their own, so requestSent() must come
 * first for them to be filed under the right transaction.
 */
#include "diagnostics/link_recorder.h"

#include "modbus/modbus_link.h"

#include <QDateTime>

namespace kv {

LinkRecorder::LinkRecorder(Clock& clock, int ringCapacity, WallClock wall)
    : clock_(clock),
      wall_(wall ? std::move(wall) : WallClock([] { return QDateTime::currentMSecsSinceEpoch(); })),
      ring_(ringCapacity) {}

std::int64_t LinkRecorder::unwrap(const ClockReading& at) {
    // The link's millisecond count wraps; the records count on from the first
    // reading. A reading older than the last one (taken before it, reported
    // after it) keeps its place before it.
    if (!started_) {
        // The first reading becomes time 0 of the records' scale.
        started_ = true;
        last_ = at;
        return lastUs_;
    }
    // A difference in the upper half of the 32-bit range means the reading is older: one 5 ms
    // before the last gives 0xFFFFFFFB. The result steps back, but last_ and lastUs_ stay, so
    // later readings still count from the newest.
    if (elapsedMs(at.ms, last_.ms) >= 0x80000000u) return lastUs_ - elapsedUs(last_, at);
    const std::int64_t step = elapsedUs(at, last_);
    if (step < 0) return lastUs_ + step;
    last_ = at;
    lastUs_ += step;
    return lastUs_;
}

std::int64_t LinkRecorder::nowUs() {
    return unwrap(clock_.now());
}

void LinkRecorder::record(FrameRecord r, const ClockReading& at) {
    r.monoUs = unwrap(at);
    r.wallMs = wall_();
    r.address = request_.address;
    r.function = request_.function;
    r.start = request_.start;
    r.quantity = request_.quantity;
    // Before any request has gone out sentUs_ is -1 and responseUs keeps its -1. Otherwise a
    // request at 2,000,000 and its reply at 2,106,000 give 106,000.
    if (r.event != FrameEvent::Request && r.event != FrameEvent::GiveUp && sentUs_ >= 0)
        r.responseUs = static_cast<std::int32_t>(r.monoUs - sentUs_);
    stats_.add(r);
    // Listeners hear of a record once it is in the ring: one may read it there.
    const FrameRecord* heard = &r;
    if (!paused_) {
        ring_.push(std::move(r));
        // The push moved r away, so listeners get the ring's copy; while paused, r is still intact
        // and serves itself.
        heard = &ring_.bySeq(ring_.endSeq() - 1);
    }
    for (const Listener& l : listeners_)
        l(*heard);
}

void LinkRecorder::requestSent(const QByteArray& frame, int attempt, const ClockReading& at) {
    // Cleared first, so a frame too short to decode leaves zeros rather than the previous
    // request's fields.
    request_ = {};
    requestFields(frame, request_);
    request_.attempt = static_cast<std::uint8_t>(attempt);
    FrameRecord r;
    r.event = FrameEvent::Request;
    r.bytes = frame;
    if (wire_source_) r.wire = wire_source_(true);
    r.attempt = static_cast<std::uint8_t>(attempt);
    record(std::move(r), at);
    sentUs_ = lastUs_;
}

void LinkRecorder::replyReceived(const QByteArray& reply, ReplyCheck check,
                                 const ClockReading& at) {
    FrameRecord r;
    r.event = FrameEvent::Reply;
    r.bytes = reply;
    if (wire_source_) r.wire = wire_source_(false);
    r.check = check;
    r.attempt = request_.attempt; // the attempt this reply answers
    record(std::move(r), at);
}

void LinkRecorder::attemptTimedOut(const QByteArray& partial, int attempt, const ClockReading& at) {
    FrameRecord r;
    r.event = FrameEvent::TimeOut;
    r.bytes = partial;
    r.attempt = static_cast<std::uint8_t>(attempt);
    record(std::move(r), at);
}

void LinkRecorder::gaveUp(const ClockReading& at) {
    FrameRecord r;
    r.event = FrameEvent::GiveUp;
    r.attempt = static_cast<std::uint8_t>(ModbusLink::kAttempts);
    record(std::move(r), at);
}

void LinkRecorder::passEnded(bool onLine) {
    stats_.passEnded(nowUs(), onLine);
}

} // namespace kv

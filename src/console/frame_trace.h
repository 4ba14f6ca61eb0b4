#pragma once

#include "modbus/link_observer.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace kv::console {

// -v: every request, reply and give-up of the link as one line for stderr,
// so that stdout keeps the data alone (as mbpoll's and GNU tools' -v do).
class FrameTrace final : public LinkObserver {
  public:
    explicit FrameTrace(std::function<void(const QString&)> line) : line_(std::move(line)) {}

    void requestSent(const QByteArray& frame, int attempt, const ClockReading& at) override;
    void replyReceived(const QByteArray& reply, ReplyCheck check, const ClockReading& at) override;
    void attemptTimedOut(const QByteArray& partial, int attempt, const ClockReading& at) override;
    void gaveUp(const ClockReading& at) override;

  private:
    std::function<void(const QString&)> line_;
    ClockReading sentAt_;
};

// The trace's lines, for a request and what came of it ("send 0F 03 ...
// (attempt 1)", "reply after 23 ms: 0F 03 ...", "no whole reply after 2000 ms
// to attempt 1: 3 bytes 0F 83 02", "gave up").
QString traceRequestLine(const QByteArray& frame, int attempt);
QString traceReplyLine(const QByteArray& reply, ReplyCheck check, std::uint32_t afterMs);
QString traceTimeoutLine(const QByteArray& partial, int attempt, std::uint32_t afterMs);

} // namespace kv::console

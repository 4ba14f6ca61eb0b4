#pragma once

#include "diagnostics/frame_ring.h"
#include "diagnostics/link_statistics.h"
#include "modbus/link_observer.h"

#include <functional>
#include <vector>

namespace kv {

// The link's one observer: turns every request, reply, time-out and give-up
// into a FrameRecord, keeps it in the ring (unless capture is paused), counts
// it in the statistics and passes it to the listeners.
class LinkRecorder final : public LinkObserver {
  public:
    using WallClock = std::function<std::int64_t()>; // ms since 1970 (UTC)
    using Listener = std::function<void(const FrameRecord&)>;

    // `wall`: the PC's clock; QDateTime::currentMSecsSinceEpoch when empty.
    explicit LinkRecorder(Clock& clock, int ringCapacity = FrameRing::kDefaultCapacity,
                          WallClock wall = {});

    void requestSent(const QByteArray& frame, int attempt, const ClockReading& at) override;
    void replyReceived(const QByteArray& reply, ReplyCheck check, const ClockReading& at) override;
    void attemptTimedOut(const QByteArray& partial, int attempt, const ClockReading& at) override;
    void gaveUp(const ClockReading& at) override;

    // A poll pass ended now; `onLine`: the tool is still on line.
    void passEnded(bool onLine = true);
    // The tool went off line.
    void lineEnded() { stats_.lineEnded(); }
    // The link's clock now, on the records' scale.
    std::int64_t nowUs();

    const FrameRing& ring() const { return ring_; }
    void clearRing() { ring_.clear(); }
    LinkStatistics& statistics() { return stats_; }
    void resetStatistics() { stats_.reset(nowUs()); }
    // While paused the ring keeps what it has; the statistics go on counting.
    void setCapturePaused(bool paused) { paused_ = paused; }
    bool capturePaused() const { return paused_; }

    void addListener(Listener listener) { listeners_.push_back(std::move(listener)); }
    // Where requests and replies are also kept as they went over a network
    // (SerialPort::networkFrame); none on a serial line.
    using WireSource = std::function<QByteArray(bool request)>;
    void setWireSource(WireSource source) { wire_source_ = std::move(source); }

  private:
    std::int64_t unwrap(const ClockReading& at);
    void record(FrameRecord r, const ClockReading& at);

    Clock& clock_;
    WallClock wall_;
    FrameRing ring_;
    LinkStatistics stats_;
    std::vector<Listener> listeners_;
    FrameRecord request_; // the transaction's current request
    std::int64_t sentUs_ = -1;
    ClockReading last_{};
    std::int64_t lastUs_ = 0;
    bool started_ = false;
    bool paused_ = false;
    WireSource wire_source_;
};

} // namespace kv

#pragma once

#include "diagnostics/frame_record.h"

#include <cstdint>
#include <vector>

namespace kv {

// The last `capacity` line events. Every event gets a sequence number (0,
// 1, ...) that stays its own while it is kept, so a view can follow the ring
// as it fills and drops its oldest events.
class FrameRing {
  public:
    static constexpr int kDefaultCapacity = 200000;
    explicit FrameRing(int capacity = kDefaultCapacity);

    void push(FrameRecord record);
    void clear(); // drops everything; sequence numbers go on from where they were

    int capacity() const { return static_cast<int>(slots_.size()); }
    int size() const { return static_cast<int>(end_ - begin_); }
    // Sequence numbers of the oldest kept event and one past the newest.
    std::uint64_t beginSeq() const { return begin_; }
    std::uint64_t endSeq() const { return end_; }
    bool holds(std::uint64_t seq) const { return seq >= begin_ && seq < end_; }
    // The event with sequence number `seq`; holds(seq) must be true.
    const FrameRecord& bySeq(std::uint64_t seq) const { return slots_[seq % slots_.size()]; }

  private:
    std::vector<FrameRecord> slots_;
    std::uint64_t begin_ = 0;
    std::uint64_t end_ = 0;
};

} // namespace kv

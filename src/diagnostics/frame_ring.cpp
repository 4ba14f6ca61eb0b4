#include "diagnostics/frame_ring.h"

#include <algorithm>

namespace kv {

FrameRing::FrameRing(int capacity) : slots_(static_cast<std::size_t>(std::max(1, capacity))) {}

void FrameRing::push(FrameRecord record) {
    // A reply read from the port may carry spare capacity; the ring keeps
    // only the bytes.
    record.bytes.squeeze();
    slots_[end_ % slots_.size()] = std::move(record);
    ++end_;
    if (end_ - begin_ > slots_.size()) ++begin_;
}

void FrameRing::clear() {
    for (std::uint64_t s = begin_; s < end_; ++s)
        slots_[s % slots_.size()] = {};
    begin_ = end_;
}

} // namespace kv

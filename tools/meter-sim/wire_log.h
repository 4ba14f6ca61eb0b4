#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace kv::sim {

// "1234567.890 rx 0F 03 10 00 00 64 47 0D": the monotonic clock in ms, the
// direction (rx from the tool, tx to the tool) and the frame's bytes.
std::string wireLogLine(std::int64_t monotonicNs, std::string_view direction,
                        std::span<const std::uint8_t> bytes);
// "1234567.890 -- text": what the meter or the line did besides frames.
std::string wireLogNote(std::int64_t monotonicNs, std::string_view text);

// The wire log file; does nothing when no file was asked for.
class WireLog {
  public:
    WireLog() = default;
    ~WireLog();
    WireLog(const WireLog&) = delete;
    WireLog& operator=(const WireLog&) = delete;

    bool open(const std::string& path);
    void frame(std::int64_t ns, std::string_view direction, std::span<const std::uint8_t> bytes);
    void note(std::int64_t ns, std::string_view text);

  private:
    void write(const std::string& line);
    std::FILE* file_ = nullptr;
};

} // namespace kv::sim

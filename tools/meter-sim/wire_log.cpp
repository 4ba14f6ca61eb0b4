/*
 * Formats frames and remarks as time-stamped text lines and appends them to an optional file.
 * Until open succeeds, write drops each line, so callers need not check whether logging is on.
 */
#include "wire_log.h"

namespace kv::sim {

namespace {
std::string stamp(std::int64_t ns) {
    char buf[32];
    // Whole milliseconds, then the microseconds left over, cut off rather than rounded: 1234567890
    // ns gives "1234.567".
    std::snprintf(buf, sizeof buf, "%lld.%03lld", static_cast<long long>(ns / 1'000'000),
                  static_cast<long long>(ns / 1000 % 1000));
    return buf;
}
} // namespace

std::string wireLogLine(std::int64_t ns, std::string_view direction,
                        std::span<const std::uint8_t> bytes) {
    std::string line = stamp(ns) + " " + std::string(direction);
    // A space, two digits and the terminating zero fill it exactly.
    char hex[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, " %02X", b);
        line += hex;
    }
    return line;
}

std::string wireLogNote(std::int64_t ns, std::string_view text) {
    return stamp(ns) + " -- " + std::string(text);
}

WireLog::~WireLog() {
    if (file_) std::fclose(file_);
}

bool WireLog::open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "w");
    return file_ != nullptr;
}

void WireLog::write(const std::string& line) {
    if (!file_) return;
    std::fputs(line.c_str(), file_);
    std::fputc('\n', file_);
    // Flushed per line so that the log is current while the program runs and survives a crash.
    std::fflush(file_);
}

void WireLog::frame(std::int64_t ns, std::string_view direction,
                    std::span<const std::uint8_t> bytes) {
    write(wireLogLine(ns, direction, bytes));
}

void WireLog::note(std::int64_t ns, std::string_view text) {
    write(wireLogNote(ns, text));
}

} // namespace kv::sim

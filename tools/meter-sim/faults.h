#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace kv::sim {

// What goes wrong on the line for one request.
enum class FaultKind {
    None,
    Silence,
    Corrupt,
    Foreign,
    Truncate,
    Late,
    Exception,
    Noise,
    Vanish,
    Reset, // on a network: half the reply, then the connection reset
};

struct Fault {
    FaultKind kind = FaultKind::None;
    int arg = 0; // ms for late and vanish, the exception code for exception
    bool operator==(const Fault&) const = default;
};

// "late 2100", "late:2100", "exception", "vanish 3000", "none" ...
std::optional<Fault> parseFault(std::string_view text);
std::string faultText(const Fault& fault);

// Whether the meter acts on a request whose reply meets this fault: it does
// not when the request was lost (silence, vanish) or refused (exception).
bool meterActs(FaultKind kind);

// Shapes of a damaged reply.
std::vector<std::uint8_t> corruptReply(std::vector<std::uint8_t> reply);  // one byte changed
std::vector<std::uint8_t> truncateReply(std::vector<std::uint8_t> reply); // first half only
std::uint8_t foreignAddress(std::uint8_t address); // the next address, 247 wraps to 1

// The active fault and when it strikes. Driven by control lines:
//   fault KIND [ARG]          which fault (none switches faults off)
//   always | every N          every request | every N-th request from now
//   probability P [seed S]    each request with probability P
//   once                      the next request only, then none
class FaultPlan {
  public:
    // Applies one control line. False (and a reason) when it is not understood.
    bool apply(std::string_view line, std::string& error);
    // The fault for the next request addressed to the meter.
    Fault next();
    // Noise bytes to put on the line, from the plan's generator.
    std::vector<std::uint8_t> noise();

    const Fault& fault() const { return fault_; }

  private:
    enum class Mode { Every, Probability, Once };
    Fault fault_;
    Mode mode_ = Mode::Every;
    int every_ = 1;
    double probability_ = 0;
    long count_ = 0;
    std::mt19937 rng_{1};
};

} // namespace kv::sim

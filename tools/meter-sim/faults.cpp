/*
 * Turns control lines into a plan of line faults and decides, request by request, whether the
 * fault strikes. FaultPlan::apply() sets either the fault or the rule for when it strikes, so one
 * can change without the other. next() is meant to be called once for each request, because it
 * moves the counter, the generator or the one-shot state on. corruptReply() and truncateReply()
 * damage a finished reply.
 */
#include "faults.h"

#include <array>
#include <charconv>
#include <sstream>

namespace kv::sim {

namespace {

// takesArg decides both whether parseFault() accepts a second word and whether faultText() prints
// the argument, so the two stay in step.
struct KindName {
    FaultKind kind;
    const char* name;
    int defaultArg;
    bool takesArg;
};
constexpr std::array<KindName, 10> kKinds{{{FaultKind::None, "none", 0, false},
                                           {FaultKind::Silence, "silence", 0, false},
                                           {FaultKind::Corrupt, "corrupt", 0, false},
                                           {FaultKind::Foreign, "foreign", 0, false},
                                           {FaultKind::Truncate, "truncate", 0, false},
                                           {FaultKind::Late, "late", 2100, true},
                                           {FaultKind::Exception, "exception", 6, true},
                                           {FaultKind::Noise, "noise", 0, false},
                                           {FaultKind::Vanish, "vanish", 3000, true},
                                           {FaultKind::Reset, "reset", 0, false}}};

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::istringstream in{std::string(text)};
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// The whole string must be the number: from_chars stops at the first odd character, so 12x is
// refused, as are an overflow and a leading plus sign.
template <typename T> std::optional<T> number(const std::string& s) {
    T v{};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

} // namespace

std::optional<Fault> parseFault(std::string_view text) {
    std::string line(text);
    for (char& c : line)
        if (c == ':') c = ' ';
    const auto w = words(line);
    if (w.empty() || w.size() > 2) return std::nullopt;
    for (const KindName& k : kKinds) {
        if (w[0] != k.name) continue;
        // Without a second word the table's default stands: late gives 2100, late:500 gives 500,
        // and silence 5 is refused.
        Fault f{k.kind, k.defaultArg};
        if (w.size() == 2) {
            const auto arg = number<int>(w[1]);
            if (!k.takesArg || !arg || *arg < 0) return std::nullopt;
            f.arg = *arg;
        }
        return f;
    }
    return std::nullopt;
}

std::string faultText(const Fault& f) {
    for (const KindName& k : kKinds)
        if (k.kind == f.kind)
            return k.takesArg ? std::string(k.name) + " " + std::to_string(f.arg) : k.name;
    return "?";
}

bool meterActs(FaultKind kind) {
    return kind != FaultKind::Silence && kind != FaultKind::Vanish && kind != FaultKind::Exception;
}

std::vector<std::uint8_t> corruptReply(std::vector<std::uint8_t> reply) {
    // Never the address byte, so the master sees a CRC error, not a stranger.
    if (reply.size() > 1) reply[reply.size() / 2] ^= 0x5A;
    return reply;
}

std::vector<std::uint8_t> truncateReply(std::vector<std::uint8_t> reply) {
    reply.resize(reply.size() / 2);
    return reply;
}

std::uint8_t foreignAddress(std::uint8_t address) {
    // The result is 1 to 247 for any input, so it is never 0, the broadcast address, and never
    // equals the input.
    return static_cast<std::uint8_t>(address >= 247 ? 1 : address + 1);
}

bool FaultPlan::apply(std::string_view line, std::string& error) {
    const auto w = words(line);
    if (w.empty()) {
        error = "empty command";
        return false;
    }
    if (w[0] == "fault") {
        std::string rest;
        for (std::size_t i = 1; i < w.size(); ++i)
            rest += w[i] + " ";
        const auto f = parseFault(rest);
        if (!f) {
            error = "unknown fault: " + rest;
            return false;
        }
        // Assigned only after parsing succeeds, so a refused line leaves the running plan as it
        // was. The mode stays: after once has fired, a new fault line strikes once again.
        fault_ = *f;
        count_ = 0;
        return true;
    }
    if ((w[0] == "always" || w[0] == "once") && w.size() == 1) {
        mode_ = w[0] == "once" ? Mode::Once : Mode::Every;
        every_ = 1;
        count_ = 0;
        return true;
    }
    if (w[0] == "every" && w.size() == 2) {
        const auto n = number<int>(w[1]);
        if (!n || *n < 1) {
            error = "every needs a count of 1 or more";
            return false;
        }
        mode_ = Mode::Every;
        every_ = *n;
        count_ = 0;
        return true;
    }
    if (w[0] == "probability" && (w.size() == 2 || (w.size() == 4 && w[2] == "seed"))) {
        std::optional<double> p;
        try {
            std::size_t used = 0;
            p = std::stod(w[1], &used);
            if (used != w[1].size()) p.reset();
        } catch (const std::exception&) {
        }
        const auto seed = w.size() == 4 ? number<unsigned>(w[3]) : std::optional<unsigned>(1);
        if (!p || *p < 0 || *p > 1 || !seed) {
            error = "probability needs P from 0 to 1 and an optional seed S";
            return false;
        }
        mode_ = Mode::Probability;
        probability_ = *p;
        rng_.seed(*seed);
        return true;
    }
    error = "unknown command: " + std::string(line);
    return false;
}

Fault FaultPlan::next() {
    // Leaves before the counter and the generator move, so requests with no fault set do not count
    // towards every N or use up a once. With every 3, the third and sixth requests after that are
    // hit.
    if (fault_.kind == FaultKind::None) return {};
    switch (mode_) {
    case Mode::Every:
        return ++count_ % every_ == 0 ? fault_ : Fault{};
    // The generator gives 0 to 4294967295, so a P of 1 always strikes, 0 never does, and 0.25
    // strikes below 1073741824.
    case Mode::Probability:
        // The raw generator output, so a seed gives the same run everywhere.
        return rng_() < probability_ * 4294967296.0 ? fault_ : Fault{};
    case Mode::Once: {
        const Fault f = fault_;
        fault_ = {};
        return f;
    }
    }
    return {};
}

std::vector<std::uint8_t> FaultPlan::noise() {
    // Gives 3 to 8 bytes. These draws move the generator that next() also uses, so noise shifts
    // later probability decisions, though a repeated run shifts them alike.
    std::vector<std::uint8_t> bytes(3 + rng_() % 6);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(rng_());
    return bytes;
}

} // namespace kv::sim

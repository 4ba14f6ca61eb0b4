#pragma once

#include "line_emulator.h"
#include "meter_model.h"

#include <optional>
#include <string>
#include <vector>

namespace kv::sim {

struct SimOptions {
    MeterConfig meter;
    LineOptions line;
    // --addresses: further meters on the same line, each its own meter (its
    // serial ends in its address, its CT ratio is the first one's times its
    // place in the list).
    std::vector<int> moreAddresses;
    bool help = false;
};

// The command line without the program name. Empty (and a reason) when it
// cannot be used.
std::optional<SimOptions> parseOptions(const std::vector<std::string>& args, std::string& error);

std::string helpText();

} // namespace kv::sim

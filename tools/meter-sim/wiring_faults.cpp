/*
 * Reads wiring faults from their command-line spelling and collects them in one WiringFaults. Each
 * addWiringFault call adds to what earlier calls left there, so faults combine; any() tells
 * whether something differs from correct wiring.
 */
#include "wiring_faults.h"

#include <charconv>

namespace kv::sim {

namespace {

int phaseIndex(char c) {
    switch (c) {
    case 'A':
    case 'a':
        return 0;
    case 'B':
    case 'b':
        return 1;
    case 'C':
    case 'c':
        return 2;
    default:
        return -1;
    }
}

} // namespace

// Rotations that cancel out, such as 120 and -120, count as no fault.
bool WiringFaults::any() const {
    for (int k = 0; k < 3; ++k)
        if (reversedCt[k] || missingVoltage[k]) return true;
    return !swap.empty() || reverseSequence || currentRotation != 0;
}

bool addWiringFault(WiringFaults& f, const std::string& text) {
    const auto colon = text.find(':');
    // With no colon, npos as the length takes the whole text as the kind.
    const std::string kind = text.substr(0, colon);
    const std::string arg = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    if (kind == "reverse-sequence") {
        f.reverseSequence = true;
        return colon == std::string::npos;
    }
    if (kind == "ct-reversed" || kind == "missing-voltage") {
        const int k = arg.size() == 1 ? phaseIndex(arg[0]) : -1;
        if (k < 0) return false;
        (kind == "ct-reversed" ? f.reversedCt : f.missingVoltage)[k] = true;
        return true;
    }
    if (kind == "swap-currents") {
        const int j = arg.size() == 2 ? phaseIndex(arg[0]) : -1;
        const int k = arg.size() == 2 ? phaseIndex(arg[1]) : -1;
        if (j < 0 || k < 0 || j == k) return false;
        // Swaps are kept in the order given, repeats included.
        f.swap.emplace_back(j, k);
        return true;
    }
    if (kind == "rotate-currents") {
        int degrees = 0;
        const auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), degrees);
        // The limits hold for one argument, not for the sum: 240 given twice is accepted and makes
        // 480. A leading plus sign is refused by from_chars.
        if (arg.empty() || ec != std::errc() || end != arg.data() + arg.size() || degrees <= -360 ||
            degrees >= 360)
            return false;
        f.currentRotation += degrees;
        return true;
    }
    return false;
}

} // namespace kv::sim

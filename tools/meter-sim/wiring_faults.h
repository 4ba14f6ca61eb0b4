#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace kv::sim {

// Installation faults between the network and the meter's terminals. The
// meter measures through them, so its angles, powers, power factors and
// energies all follow from the faulty connection.
struct WiringFaults {
    std::array<bool, 3> reversedCt{};      // the CT of phase a, b, c mounted the wrong way round
    std::vector<std::pair<int, int>> swap; // the currents of two phases on each other's inputs
    std::array<bool, 3> missingVoltage{};  // a voltage lead not connected
    bool reverseSequence = false;          // the supply rotates C-B-A
    double currentRotation = 0;            // degrees added to every current angle

    bool any() const;
};

// Adds one fault written as on the command line: "ct-reversed:B",
// "swap-currents:AB", "missing-voltage:C", "reverse-sequence",
// "rotate-currents:120" (degrees, -359..359). False when it is not one.
bool addWiringFault(WiringFaults& faults, const std::string& text);

} // namespace kv::sim

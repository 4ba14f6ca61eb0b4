#pragma once

#include <array>
#include <cstdint>

namespace kv {

// Function codes the tool sends.
inline constexpr std::uint8_t kReadHoldingRegisters = 3;
inline constexpr std::uint8_t kReadInputRegisters = 4;
inline constexpr std::uint8_t kWriteMultipleRegisters = 16;

// A run of the meter's registers: what it holds, the function code that reads
// it (holding registers are written with function 16), its first register
// and how many there are.
struct RegisterSpan {
    const char* name;
    std::uint8_t functionCode;
    std::uint16_t start;
    std::uint16_t count;
};

// The tool's one map of the meter's registers. (The simulated meter keeps a
// map of its own on purpose: each side checks the other.)
namespace reg {

// The nine reads of a poll pass, in their order. Reads 1 to 5 make the
// 564-byte poll block: the parameters, the display items, the serial, the
// measurements and the load-profile counts.
inline constexpr RegisterSpan kPollParameters{"parameters", kReadHoldingRegisters, 4096, 100};
inline constexpr RegisterSpan kPollDisplayItems{"display items", kReadHoldingRegisters, 4196, 50};
inline constexpr RegisterSpan kPollIdentity{"serial", kReadInputRegisters, 4096, 20};
inline constexpr RegisterSpan kPollMeasurements{"measurements", kReadInputRegisters, 4224, 90};
inline constexpr RegisterSpan kPollLpCounts{"load-profile counts", kReadInputRegisters, 4480, 22};
inline constexpr RegisterSpan kFrequency{"frequency", kReadInputRegisters, 4222, 2};
inline constexpr RegisterSpan kPhaseEnergy{"phase energies", kReadInputRegisters, 4308, 30};
inline constexpr RegisterSpan kRatios{"PT and CT ratios", kReadHoldingRegisters, 4129, 2};
inline constexpr RegisterSpan kPtRatio2{"PT ratio 2", kReadHoldingRegisters, 17554, 2};
inline constexpr std::array<RegisterSpan, 9> kPollReads{
    kPollParameters, kPollDisplayItems, kPollIdentity, kPollMeasurements, kPollLpCounts,
    kFrequency,      kPhaseEnergy,      kRatios,       kPtRatio2};
inline constexpr int kPollBlockReads = 5;

// What the meter reports inside reads 3 to 5 (input registers). Floats take
// two registers each; phase runs hold a, b, c and then the average or total.
inline constexpr RegisterSpan kSerialNumber{"serial number", kReadInputRegisters, 4108, 8};
inline constexpr RegisterSpan kPhaseVoltages{"V-N", kReadInputRegisters, 4224, 8};
inline constexpr RegisterSpan kLineVoltages{"V-L", kReadInputRegisters, 4232, 8};
inline constexpr RegisterSpan kCurrents{"currents", kReadInputRegisters, 4240, 8};
inline constexpr RegisterSpan kActivePower{"kW", kReadInputRegisters, 4248, 8};
inline constexpr RegisterSpan kReactivePower{"kvar", kReadInputRegisters, 4256, 8};
inline constexpr RegisterSpan kApparentPower{"kVA", kReadInputRegisters, 4264, 8};
inline constexpr RegisterSpan kPowerFactors{"PF", kReadInputRegisters, 4272, 8};
inline constexpr RegisterSpan kVoltageAngles{"voltage angles", kReadInputRegisters, 4280, 6};
inline constexpr RegisterSpan kCurrentAngles{"current angles", kReadInputRegisters, 4286, 6};
// The codes are the low bytes.
inline constexpr RegisterSpan kWiringCode{"wiring found", kReadInputRegisters, 4292, 1};
inline constexpr RegisterSpan kPhaseSequence{"phase sequence", kReadInputRegisters, 4293, 1};
// kWh+, kWh-, kvarh+, kvarh-, kVAh.
inline constexpr RegisterSpan kEnergies{"energies", kReadInputRegisters, 4294, 10};
inline constexpr RegisterSpan kLpValidIntervals{"valid intervals", kReadInputRegisters, 4496, 2};
inline constexpr RegisterSpan kLpMaxIntervals{"max intervals", kReadInputRegisters, 4498, 2};
inline constexpr RegisterSpan kLpBeginCounts{"begin counts", kReadInputRegisters, 4500, 2};

// Settings and clears (holding registers). PT ratio 2 is above; its low-order
// half comes first.
inline constexpr RegisterSpan kModbusAddress{"Modbus address", kReadHoldingRegisters, 4096, 1};
inline constexpr RegisterSpan kBaudRate{"baud rate", kReadHoldingRegisters, 4097, 1};
inline constexpr RegisterSpan kStopBits{"stop bits", kReadHoldingRegisters, 4098, 1};
inline constexpr RegisterSpan kWiring{"wiring", kReadHoldingRegisters, 4100, 1};
inline constexpr RegisterSpan kClearKwh{"clear kWh", kReadHoldingRegisters, 4114, 1};
inline constexpr RegisterSpan kPtRatio{"PT ratio 1", kReadHoldingRegisters, 4129, 1};
inline constexpr RegisterSpan kCtRatio{"CT ratio", kReadHoldingRegisters, 4130, 1};
inline constexpr RegisterSpan kClock{"meter clock", kReadHoldingRegisters, 4131, 7};
inline constexpr RegisterSpan kClearGroup1{"clear group 1", kReadHoldingRegisters, 4147, 1};
inline constexpr RegisterSpan kGroup1Block{"load-profile group 1", kReadHoldingRegisters, 4148, 14};
inline constexpr RegisterSpan kClearGroup2{"clear group 2", kReadHoldingRegisters, 4162, 1};
inline constexpr RegisterSpan kGroup2Block{"load-profile group 2", kReadHoldingRegisters, 4163, 10};
inline constexpr RegisterSpan kScrollTime{"scroll time", kReadHoldingRegisters, 4176, 1};
inline constexpr RegisterSpan kMfgSerialDisplay{"serial display", kReadHoldingRegisters, 4177, 1};
// Display position p (1..50) is register 4177 + p.
inline constexpr RegisterSpan kDisplayItems{"display items", kReadHoldingRegisters, 4178, 50};

// Load profile: the master writes a 1-based interval number into the pointer
// and reads that interval's records and the following ones from its group's
// record window (group 2's starts 256 registers after group 1's).
inline constexpr RegisterSpan kLpIntervalPointer{"interval pointer", kReadHoldingRegisters, 4173,
                                                 1};
inline constexpr RegisterSpan kLpRecordWindow1{"group 1 records", kReadInputRegisters, 8192, 256};
inline constexpr RegisterSpan kLpRecordWindow2{"group 2 records", kReadInputRegisters, 8448, 256};

} // namespace reg
} // namespace kv

#pragma once

#include <cstdint>

// The KV-4870's register numbers as they stand in requests.
namespace kv::sim::reg {

// Holding registers.
constexpr std::uint16_t kAddress = 4096;
constexpr std::uint16_t kBaudRate = 4097; // 1 = 9600, 2 = 19200
constexpr std::uint16_t kStopBits = 4098;
constexpr std::uint16_t kWiring = 4100;      // 0 = Auto ... 5 = 3P4W
constexpr std::uint16_t kClearEnergy = 4114; // write 85
constexpr std::uint16_t kPtRatio1 = 4129;    // tenths
constexpr std::uint16_t kCtRatio = 4130;
constexpr std::uint16_t kClock = 4131; // 7: year of century, month, day, hour, min, sec, weekday
constexpr std::uint16_t kClearGroup1 = 4147;  // write 51
constexpr std::uint16_t kGroup1Config = 4148; // data counter, interval, 12 channel codes
constexpr std::uint16_t kClearGroup2 = 4162;
constexpr std::uint16_t kGroup2Config = 4163; // data counter, interval, 8 channel codes
constexpr std::uint16_t kIntervalPointer = 4173;
constexpr std::uint16_t kScrollTime = 4176;
constexpr std::uint16_t kSerialDisplay = 4177;
constexpr std::uint16_t kDisplayItems = 4178; // 50 positions
constexpr std::uint16_t kPtRatio2 = 17554;    // float, low-order register first

constexpr std::uint16_t kClearEnergyValue = 85;
constexpr std::uint16_t kClearGroupValue = 51;

// Input registers.
constexpr std::uint16_t kSerialText = 4108; // 8 registers, 16 characters
constexpr std::uint16_t kFrequency = 4222;
constexpr std::uint16_t kMeasurements = 4224; // 34 floats up to 4291
constexpr std::uint16_t kWiringCode = 4292;
constexpr std::uint16_t kPhaseSequence = 4293;
constexpr std::uint16_t kEnergyTotals = 4294;   // 5 floats
constexpr std::uint16_t kPhaseEnergies = 4308;  // 15 floats: 4308 + 6 kind + 2 phase
constexpr std::uint16_t kValidIntervals = 4496; // group 1, group 2
constexpr std::uint16_t kMaxIntervals = 4498;
constexpr std::uint16_t kBeginCounts = 4500;
constexpr std::uint16_t kRecordWindow = 8192; // + 256 * group index
constexpr std::uint16_t kRecordWindowSize = 256;

// The extent of the register maps that libmodbus serves.
constexpr std::uint16_t kHoldingFirst = 4096;
constexpr std::uint16_t kHoldingEnd = kPtRatio2 + 2;
constexpr std::uint16_t kInputFirst = 4096;
constexpr std::uint16_t kInputEnd = kRecordWindow + 2 * kRecordWindowSize;

} // namespace kv::sim::reg

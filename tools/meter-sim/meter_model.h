#pragma once

#include "live_values.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kv::sim {

// Where the meter starts.
struct MeterConfig {
    int address = 15;
    int baud = 19200;
    int stopBits = 1;
    std::string serial = "KV4870SN00012345";
    int detectedWiring = 5;            // reported while the wiring setting is 0 (Auto)
    bool wiringAlwaysReported = false; // detectedWiring also under settings 1..5
    MeterHabits habits;
    int phaseSequence = 1;                        // 1 = ABC, 2 = CBA
    std::array<int, 2> lpIntervals{240, 96};      // stored at start
    std::array<int, 2> lpMax{240, 96};            // capacity
    std::int64_t lpRecordMs = 1000;               // one new interval per this much time
    std::int64_t lpBaseLocalSeconds = 1296086400; // 2011-01-27 00:00:00
    std::int64_t clockOffsetSeconds = 0;
    WiringFaults wiringFaults;
    // Settings at start (the registers' values).
    int ctRatio = 1;
    int ptRatio1Tenths = 10;
    float ptRatio2 = 1.0f;
    int wiringSetting = 0;
    int scrollTime = 5;
    std::vector<int> displayItems; // positions 1.. ; empty: the defaults
    std::array<std::vector<int>, 2>
        lpSetup{}; // data counter, interval, channels...; empty: default
    // Holding registers whose writes the meter acknowledges but does not take.
    std::vector<int> ignoredWrites;
};

// A moment as the meter sees it: a steady clock and the PC's local wall clock.
struct MeterInstant {
    std::int64_t steadyMs = 0;
    std::int64_t localSeconds = 0;
};

// The meter behind the registers: its settings, live values, energy counters,
// clock and load-profile memory. It knows nothing of frames or the line.
class MeterModel {
  public:
    static constexpr int kGroups = 2;
    static constexpr std::array<int, kGroups> kChannels{12, 8};

    MeterModel(const MeterConfig& config, MeterInstant start);

    // Moves the meter's time on: energies integrate, recording goes on.
    void advanceTo(MeterInstant now);

    std::uint16_t holding(std::uint16_t reg) const;
    std::uint16_t input(std::uint16_t reg) const;

    // A write of consecutive holding registers. The whole block is checked
    // first; returns 0 when it was taken, else the Modbus exception code
    // (2: a register that cannot be written, 3: a value out of range) and
    // nothing changed.
    std::uint8_t writeHolding(std::uint16_t start, std::span<const std::uint16_t> values);

    // The line settings the meter currently asks for.
    int address() const { return s_.address; }
    int baud() const { return s_.baudCode == 1 ? 9600 : 19200; }
    int stopBits() const { return s_.stopBits; }

    const LiveValues& live() const { return live_; }
    int validIntervals(int groupIndex) const;

  private:
    struct Group {
        std::uint16_t dataCounter = 8;
        std::uint16_t interval = 15;
        std::array<std::uint16_t, 12> codes{};
    };
    struct Settings {
        std::uint16_t address = 15, baudCode = 2, stopBits = 1, wiring = 0;
        std::uint16_t ptRatio1 = 10, ctRatio = 1, scrollTime = 5, serialDisplay = 1;
        std::uint16_t pointer = 1;
        std::array<std::uint16_t, 50> display{};
        std::array<std::uint16_t, 2> ptRatio2{}; // low-order register first
        std::array<Group, kGroups> group{};
    };
    struct Recording {
        int countAtMark = 0;
        std::int64_t markMs = 0;
        int max = 0;
    };
    // Actions of a write besides its stored values.
    struct WriteActions {
        bool clearEnergy = false;
        std::array<bool, kGroups> clearGroup{};
        bool clockWritten = false;
        std::array<int, 7> clock{};
    };

    std::uint8_t stage(std::uint16_t reg, std::uint16_t value, Settings& s, WriteActions& a) const;
    std::uint16_t recordRegister(int groupIndex, int offset) const;
    std::uint16_t energyRegister(int kind, int phase, int half) const; // phase 3: total
    std::array<int, 7> clockFields() const;
    void clearGroup(int groupIndex);
    void refreshLive();

    MeterConfig config_;
    Settings s_;
    std::array<Recording, kGroups> rec_{};
    std::array<std::array<double, 3>, 5> energy_{}; // kWh+, kWh-, kvarh lag, lead, kVAh
    std::int64_t startMs_ = 0;
    MeterInstant now_;
    std::int64_t clockOffset_ = 0;
    LiveValues live_;
};

} // namespace kv::sim

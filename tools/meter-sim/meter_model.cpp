/*
 * Answers register reads from settings, live values, energy counters and recordings, and applies
 * register writes. After construction, time enters only through advanceTo, which integrates the
 * energies and refreshes the live values; the clock, the interval counts and the records are
 * worked out on each read from that last moment. Writes go through stage into a copy of the
 * settings, and writeHolding puts the copy in force only after the whole block has passed.
 * Floating-point values leave as two registers through floatHalf, low-order half first.
 */
#include "meter_model.h"

#include "civil_time.h"
#include "lp_function.h"
#include "meter_registers.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace kv::sim {

namespace {

constexpr std::array<std::uint16_t, 12> kGroup1Codes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
// Group 2 has only 8 channels; the last four entries are zero filler for the shared array size.
constexpr std::array<std::uint16_t, 12> kGroup2Codes{7, 9, 11, 12, 1, 2, 3, 4};
constexpr std::array<std::uint16_t, 16> kDisplayDefaults{3,   4,   101, 102, 103, 105, 106, 107,
                                                         109, 110, 111, 116, 120, 124, 128, 135};
// Per-phase energies at start, multiples of the counter step.
constexpr std::array<std::array<double, 3>, 5> kEnergyStart{{{400.25, 410.5, 395.75},
                                                             {1.5, 1.25, 2.0},
                                                             {120.5, 118.25, 125.0},
                                                             {3.0, 2.5, 3.5},
                                                             {425.0, 435.5, 420.25}}};
// Energy counters step in 1/4096 kWh, so that the three phases add up to the
// total exactly in single precision (while the totals stay below 4096).
constexpr double kEnergyStep = 1.0 / 4096.0;
constexpr std::array<std::uint16_t, 6> kIntervalsAllowed{1, 5, 10, 15, 30, 60};

// Half 0 is the low word, half 1 the high word: 1.0 is 0x3F800000, so the halves are 0x0000 and
// 0x3F80.
std::uint16_t floatHalf(double value, int half) {
    const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(value));
    return static_cast<std::uint16_t>(half == 0 ? bits & 0xFFFF : bits >> 16);
}

bool displayCodeValid(std::uint16_t c) {
    return c <= 12 || (c >= 101 && c <= 141);
}

constexpr std::uint8_t kOk = 0;
constexpr std::uint8_t kBadAddress = 2;
constexpr std::uint8_t kBadValue = 3;

} // namespace

MeterModel::MeterModel(const MeterConfig& config, MeterInstant start)
    : config_(config), startMs_(start.steadyMs), now_(start),
      clockOffset_(config.clockOffsetSeconds) {
    s_.address = static_cast<std::uint16_t>(config.address);
    // Only 9600 gets code 1; a different configured speed becomes code 2, which baud() reports as
    // 19200.
    s_.baudCode = config.baud == 9600 ? 1 : 2;
    s_.stopBits = static_cast<std::uint16_t>(config.stopBits);
    std::copy(kDisplayDefaults.begin(), kDisplayDefaults.end(), s_.display.begin());
    if (!config.displayItems.empty()) {
        // A configured list replaces the defaults as a whole: positions after its end become 0. It
        // must fit the 50 positions.
        s_.display.fill(0);
        std::copy(config.displayItems.begin(), config.displayItems.end(), s_.display.begin());
    }
    s_.ptRatio2 = {floatHalf(config.ptRatio2, 0), floatHalf(config.ptRatio2, 1)};
    s_.ctRatio = static_cast<std::uint16_t>(config.ctRatio);
    s_.ptRatio1 = static_cast<std::uint16_t>(config.ptRatio1Tenths);
    s_.wiring = static_cast<std::uint16_t>(config.wiringSetting);
    s_.scrollTime = static_cast<std::uint16_t>(config.scrollTime);
    s_.group[0] = {8, 15, kGroup1Codes};
    s_.group[1] = {4, 60, kGroup2Codes};
    for (int g = 0; g < kGroups; ++g) {
        const std::vector<int>& setup = config.lpSetup[g];
        Group& grp = s_.group[g];
        // A short setup overrides only what it names: with one entry just the data counter
        // changes, and interval and channels keep their defaults.
        if (setup.size() > 0) grp.dataCounter = static_cast<std::uint16_t>(setup[0]);
        if (setup.size() > 1) grp.interval = static_cast<std::uint16_t>(setup[1]);
        for (std::size_t i = 2; i < setup.size(); ++i)
            grp.codes[i - 2] = static_cast<std::uint16_t>(setup[i]);
    }
    // The capacity is raised to the starting count if needed: 300 stored intervals with a
    // configured maximum of 240 give a capacity of 300.
    for (int g = 0; g < kGroups; ++g)
        rec_[g] = {config.lpIntervals[g], start.steadyMs,
                   std::max(config.lpIntervals[g], config.lpMax[g])};
    energy_ = kEnergyStart;
    refreshLive();
}

// The swings run on steady time since the start, so setting the meter's clock does not disturb
// them. The first PT ratio is stored in tenths: 10 means 1.0.
void MeterModel::refreshLive() {
    const double seconds = static_cast<double>(now_.steadyMs - startMs_) / 1000.0;
    live_ = liveValues(seconds, s_.ptRatio1 / 10.0, s_.ctRatio, config_.phaseSequence,
                       config_.wiringFaults, config_.habits);
}

// Charges the whole elapsed step at the live values of its end, so short steps follow the swings
// more closely. A step of zero or backwards still updates the time and live values but leaves the
// energies alone, which keeps the counters from running down.
void MeterModel::advanceTo(MeterInstant now) {
    const std::int64_t dt = now.steadyMs - now_.steadyMs;
    now_ = now;
    refreshLive();
    if (dt <= 0) return;
    const double hours = static_cast<double>(dt) / 3.6e6;
    for (int k = 0; k < 3; ++k) {
        // Import and export are split by sign for each phase, not on the total: a phase with
        // negative kW feeds row 1 while the others go on feeding row 0.
        energy_[0][k] += std::max(live_.kW[k], 0.0) * hours;
        energy_[1][k] += std::max(-live_.kW[k], 0.0) * hours;
        energy_[2][k] += std::max(live_.kvar[k], 0.0) * hours;
        energy_[3][k] += std::max(-live_.kvar[k], 0.0) * hours;
        energy_[4][k] += live_.kVA[k] * hours;
    }
}

// Nothing is stored per interval; the count follows from the time since the mark. Cleared to 0
// with lpRecordMs 1000, a group has 5 intervals 5 seconds later, and it stops growing at its
// maximum. An lpRecordMs of 0 or less freezes the count.
int MeterModel::validIntervals(int g) const {
    const Recording& r = rec_[g];
    const std::int64_t grown =
        config_.lpRecordMs > 0 ? (now_.steadyMs - r.markMs) / config_.lpRecordMs : 0;
    return static_cast<int>(
        std::min<std::int64_t>(r.max, r.countAtMark + std::max<std::int64_t>(grown, 0)));
}

// Moving the mark along with the count matters: with the old mark, the time already elapsed would
// bring intervals back at once.
void MeterModel::clearGroup(int g) {
    rec_[g] = {0, now_.steadyMs, rec_[g].max};
}

// The order is that of the clock registers, which holding and stage index directly. The weekday
// comes from the date.
std::array<int, 7> MeterModel::clockFields() const {
    const CivilTime c = civilFromSeconds(now_.localSeconds + clockOffset_);
    return {c.year % 100, c.month, c.day, c.hour, c.minute, c.second, c.weekday};
}

std::uint16_t MeterModel::holding(std::uint16_t r) const {
    using namespace reg;
    if (r >= kClock && r < kClock + 7) return static_cast<std::uint16_t>(clockFields()[r - kClock]);
    if (r >= kDisplayItems && r < kDisplayItems + 50) return s_.display[r - kDisplayItems];
    for (int g = 0; g < kGroups; ++g) {
        const std::uint16_t base = g == 0 ? kGroup1Config : kGroup2Config;
        const Group& grp = s_.group[g];
        if (r == base) return grp.dataCounter;
        if (r == base + 1) return grp.interval;
        if (r >= base + 2 && r < base + 2 + kChannels[g]) return grp.codes[r - base - 2];
    }
    switch (r) {
    case kAddress:
        return s_.address;
    case kBaudRate:
        return s_.baudCode;
    case kStopBits:
        return s_.stopBits;
    case kWiring:
        return s_.wiring;
    case kPtRatio1:
        return s_.ptRatio1;
    case kCtRatio:
        return s_.ctRatio;
    case kIntervalPointer:
        return s_.pointer;
    case kScrollTime:
        return s_.scrollTime;
    case kSerialDisplay:
        return s_.serialDisplay;
    case kPtRatio2:
        return s_.ptRatio2[0];
    case kPtRatio2 + 1:
        return s_.ptRatio2[1];
    default:
        return 0; // reserved, and the clear commands read as 0
    }
}

// Each phase is rounded down before the sum. Three phases at 0.9 steps each read 0, and so does
// their total; rounding the sum of 2.7 steps instead would show 2 steps that no phase reports.
std::uint16_t MeterModel::energyRegister(int kind, int phase, int half) const {
    const auto stepped = [](double e) { return std::floor(e / kEnergyStep) * kEnergyStep; };
    double value = 0;
    if (phase < 3)
        value = stepped(energy_[kind][phase]);
    else
        for (int k = 0; k < 3; ++k)
            value += stepped(energy_[kind][k]);
    return floatHalf(value, half);
}

// A record is three stamp registers and two per channel, laid end to end from the interval pointer
// on. With 8 channels it takes 19 registers, so offset 25 is register 6 of the second record: the
// high half of channel 2.
std::uint16_t MeterModel::recordRegister(int g, int offset) const {
    const Group& grp = s_.group[g];
    const int size = 2 * grp.dataCounter + 3;
    const int n = s_.pointer + offset / size;
    const int within = offset % size;
    // Pointer 0 makes the first record read as zeros, as do records past the last valid interval.
    if (n < 1 || n > validIntervals(g)) return 0;
    if (within < 3) {
        const CivilTime t = lpStamp(config_.lpBaseLocalSeconds, grp.interval, n);
        const std::array<int, 6> b{
            (t.year - 2000) & 0xFF, t.month, t.day, t.hour, t.minute, t.second};
        // Two fields share a register, the first in the high byte: 2011-01-27 00:00:00 reads
        // 0x0B01, 0x1B00, 0x0000.
        return static_cast<std::uint16_t>(b[2 * within] << 8 | b[2 * within + 1]);
    }
    const int channel = (within - 3) / 2 + 1;
    // The value depends on the channel's position, not on the code configured for it.
    return floatHalf(lpValue(g + 1, n, channel), (within - 3) % 2);
}

std::uint16_t MeterModel::input(std::uint16_t r) const {
    using namespace reg;
    if (r >= kSerialText && r < kSerialText + 8) {
        const auto ch = [&](std::size_t i) {
            return i < config_.serial.size() ? static_cast<std::uint8_t>(config_.serial[i]) : 0;
        };
        const std::size_t i = 2 * static_cast<std::size_t>(r - kSerialText);
        // Two characters per register, the first in the high byte: "KV" reads 0x4B56. Past the end
        // of the serial the bytes are 0.
        return static_cast<std::uint16_t>(ch(i) << 8 | ch(i + 1));
    }
    if (r == kFrequency || r == kFrequency + 1) return floatHalf(live_.frequency, r - kFrequency);
    if (r >= kMeasurements && r < kWiringCode) {
        // Seven rows of four and two of three make 34 values, or 68 registers, and the copying
        // order is the register order. Offset 25 is the high half of value 12, the kW of phase a.
        // The range up to kWiringCode must not exceed these 68 registers.
        std::array<double, 34> m{};
        auto out = m.begin();
        for (const auto* row : {&live_.phaseVoltage, &live_.lineVoltage, &live_.current, &live_.kW,
                                &live_.kvar, &live_.kVA, &live_.powerFactor})
            out = std::copy(row->begin(), row->end(), out);
        out = std::copy(live_.voltageAngle.begin(), live_.voltageAngle.end(), out);
        std::copy(live_.currentAngle.begin(), live_.currentAngle.end(), out);
        const int i = r - kMeasurements;
        return floatHalf(m[i / 2], i % 2);
    }
    if (r == kWiringCode)
        return s_.wiring == 0 || config_.wiringAlwaysReported
                   ? static_cast<std::uint16_t>(config_.detectedWiring)
                   : s_.wiring;
    if (r == kPhaseSequence) return static_cast<std::uint16_t>(config_.phaseSequence);
    if (r >= kEnergyTotals && r < kEnergyTotals + 10)
        return energyRegister((r - kEnergyTotals) / 2, 3, (r - kEnergyTotals) % 2);
    if (r >= kPhaseEnergies && r < kPhaseEnergies + 30) {
        const int i = r - kPhaseEnergies;
        // Six registers per energy kind, two per phase: offset 15 is kind 2, phase 1, high half.
        return energyRegister(i / 6, (i % 6) / 2, i % 2);
    }
    if (r >= kValidIntervals && r < kValidIntervals + 2)
        return static_cast<std::uint16_t>(validIntervals(r - kValidIntervals));
    if (r >= kMaxIntervals && r < kMaxIntervals + 2)
        return static_cast<std::uint16_t>(rec_[r - kMaxIntervals].max);
    if (r >= kBeginCounts && r < kBeginCounts + 2) {
        const int g = r - kBeginCounts;
        return static_cast<std::uint16_t>(
            lpBeginCount(config_.lpBaseLocalSeconds, s_.group[g].interval, validIntervals(g)));
    }
    if (r >= kRecordWindow && r < kInputEnd) {
        const int offset = r - kRecordWindow;
        return recordRegister(offset / kRecordWindowSize, offset % kRecordWindowSize);
    }
    return 0;
}

// Checks one register and records its effect only in `s` and `a`, so a refusal later in the block
// leaves the meter untouched. The locked registers come first, which means they acknowledge even
// values that would otherwise be refused.
std::uint8_t MeterModel::stage(std::uint16_t r, std::uint16_t v, Settings& s,
                               WriteActions& a) const {
    using namespace reg;
    // A locked register: the write is answered, the value stays.
    if (std::find(config_.ignoredWrites.begin(), config_.ignoredWrites.end(), r) !=
        config_.ignoredWrites.end())
        return kOk;
    const auto within = [v](int lo, int hi) { return v >= lo && v <= hi ? kOk : kBadValue; };
    const auto set = [&](std::uint16_t& field, int lo, int hi) {
        const std::uint8_t rc = within(lo, hi);
        if (rc == kOk) field = v;
        return rc;
    };
    if (r >= kClock && r < kClock + 7) {
        a.clockWritten = true;
        a.clock[r - kClock] = v;
        return kOk; // checked as a whole date afterwards
    }
    if (r >= kDisplayItems && r < kDisplayItems + 50) {
        if (!displayCodeValid(v)) return kBadValue;
        s.display[r - kDisplayItems] = v;
        return kOk;
    }
    for (int g = 0; g < kGroups; ++g) {
        const std::uint16_t base = g == 0 ? kGroup1Config : kGroup2Config;
        Group& grp = s.group[g];
        if (r == base - 1) {
            // The flag may be set before the value is checked, because on a wrong value
            // writeHolding returns before it acts on any flag.
            a.clearGroup[g] = true;
            return v == kClearGroupValue ? kOk : kBadValue;
        }
        if (r == base) return set(grp.dataCounter, 1, kChannels[g]);
        if (r == base + 1) {
            if (std::find(kIntervalsAllowed.begin(), kIntervalsAllowed.end(), v) ==
                kIntervalsAllowed.end())
                return kBadValue;
            grp.interval = v;
            return kOk;
        }
        if (r >= base + 2 && r < base + 2 + kChannels[g])
            return set(grp.codes[r - base - 2], 1, 14);
    }
    switch (r) {
    case kAddress:
        return set(s.address, 1, 247);
    case kBaudRate:
        return set(s.baudCode, 1, 2);
    case kStopBits:
        return set(s.stopBits, 1, 2);
    case kWiring:
        return set(s.wiring, 0, 5);
    case kClearEnergy:
        a.clearEnergy = true;
        return v == kClearEnergyValue ? kOk : kBadValue;
    case kPtRatio1:
        return set(s.ptRatio1, 1, 65535);
    case kCtRatio:
        return set(s.ctRatio, 1, 65535);
    case kIntervalPointer:
        return set(s.pointer, 0, 65535);
    case kScrollTime:
        return set(s.scrollTime, 1, 60);
    case kSerialDisplay:
        return set(s.serialDisplay, 0, 1);
    case kPtRatio2:
        // One half alone cannot be judged, so both are accepted here and writeHolding checks the
        // combined float.
        s.ptRatio2[0] = v;
        return kOk;
    case kPtRatio2 + 1:
        s.ptRatio2[1] = v;
        return kOk;
    default:
        return kBadAddress;
    }
}

std::uint8_t MeterModel::writeHolding(std::uint16_t start, std::span<const std::uint16_t> values) {
    Settings staged = s_;
    WriteActions actions;
    // Starting from the current time lets a write of some clock registers keep the other fields;
    // the combined date must still be valid.
    actions.clock = clockFields();
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::uint8_t rc =
            stage(static_cast<std::uint16_t>(start + i), values[i], staged, actions);
        if (rc != kOk) return rc;
    }
    // If only one half was written, the other comes from the present setting: from 1.0, writing
    // 0x4000 to the high half alone gives 2.0.
    const float pt2 = std::bit_cast<float>(static_cast<std::uint32_t>(staged.ptRatio2[1]) << 16 |
                                           staged.ptRatio2[0]);
    if (!std::isfinite(pt2) || pt2 <= 0.0f) return kBadValue;
    std::int64_t newClock = 0;
    if (actions.clockWritten) {
        const auto& c = actions.clock;
        // The weekday is only checked for its range; it does not enter the new time, and reads
        // derive it from the date.
        const auto t = c[0] <= 99 && c[6] <= 6
                           ? secondsFromCivil(2000 + c[0], c[1], c[2], c[3], c[4], c[5])
                           : std::nullopt;
        if (!t) return kBadValue;
        newClock = *t;
    }

    // Everything checked: the meter takes the block.
    for (int g = 0; g < kGroups; ++g) {
        // Compares with the old settings, so it must run before they are replaced. Record length
        // and stamps depend on these two values, so a change empties the group; writing the same
        // values again, or only new channel codes, keeps the recording.
        const bool reshaped = staged.group[g].dataCounter != s_.group[g].dataCounter ||
                              staged.group[g].interval != s_.group[g].interval;
        if (reshaped || actions.clearGroup[g]) clearGroup(g);
    }
    if (actions.clearEnergy)
        for (auto& kind : energy_)
            kind.fill(0.0);
    // The clock is kept as a distance from the PC's time and so runs on by itself: set 600 seconds
    // ahead, it stays 600 ahead.
    if (actions.clockWritten) clockOffset_ = newClock - now_.localSeconds;
    s_ = staged;
    // New ratios then show in the live values at once, without waiting for the next advance.
    refreshLive();
    return kOk;
}

} // namespace kv::sim

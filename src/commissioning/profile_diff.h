#pragma once

#include "commissioning/profile_data.h"

#include <QString>
#include <vector>

namespace kv {

// One row of a profile table: a setting, or for the display items one
// position, or for a load-profile group one part of its block.
enum class SettingId {
    Address,
    BaudRate,
    StopBits,
    Wiring,
    CtRatio,
    PtRatio1,
    PtRatio2,
    ScrollTime,
    DisplayItem,   // index: position 0..49
    LpDataCounter, // index: group 0..1
    LpInterval,
    LpChannels,
};

struct SettingRef {
    SettingId id = SettingId::Address;
    int index = 0;
    bool operator==(const SettingRef&) const = default;
};

// Every row in table order: the line settings, the ratios and wiring, scroll
// time, display positions 1..50, then both load-profile groups.
std::vector<SettingRef> allSettingRefs();

// The shortest decimal text that reads back as the same single-precision value.
QString shortestFloatText(float value);

// A number as plain decimal text without an exponent (the window's entry
// checks take no exponents), 17 significant digits: it reads back exactly.
QString plainDecimalText(double value);

// The PT ratio 2 primary text (over a secondary of 1) that makes the window
// send exactly `ratio`: the window truncates the quotient to single precision,
// so the shortest text, when it lies below the float, would send the float
// under it. The shortest text where it gives the float back, else 17 digits.
QString ptRatio2EntryText(float ratio);

// The bits per second of a baud code (1 or 2); the code itself otherwise.
int baudRateOf(std::uint16_t baudCode);

QString settingLabel(SettingRef ref);
QString settingText(const ProfileSettings& s, SettingRef ref);
bool sameSetting(const ProfileSettings& a, const ProfileSettings& b, SettingRef ref);
// Copies one row's value from `from` into `into`.
void copySetting(const ProfileSettings& from, ProfileSettings& into, SettingRef ref);

// The line settings change how the tool reaches the meter: they go last.
bool isLineSetting(SettingRef ref);

struct SettingDiff {
    SettingRef ref;
    QString label;
    QString left;
    QString right;
    bool differs = false;
    bool operator==(const SettingDiff&) const = default;
};

// Every row of `left` against `right`, in table order.
std::vector<SettingDiff> diffSettings(const ProfileSettings& left, const ProfileSettings& right);

} // namespace kv

#pragma once

#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>

namespace kv {

// One load-profile group's configuration block. Group 2 uses the first 8
// channels; the others stay 0.
struct LpGroupSettings {
    std::uint16_t dataCounter = 0;
    std::uint16_t interval = 0; // minutes
    std::array<std::uint16_t, 12> channels{};
    bool operator==(const LpGroupSettings&) const = default;
};

// The meter's settings as register values (the encodings the meter holds).
struct ProfileSettings {
    std::uint16_t address = 0;
    std::uint16_t baudCode = 0; // 1 = 9600, 2 = 19200
    std::uint16_t stopBits = 0;
    std::uint16_t wiring = 0;         // 0 Auto .. 5 3P4W
    std::uint16_t ctRatio = 0;        // 1..2400
    std::uint16_t ptRatio1Tenths = 0; // 1..62500
    float ptRatio2 = 0;               // the single-precision value the meter holds
    std::uint16_t scrollTime = 0;     // seconds
    std::array<std::uint8_t, 50> displayItems{};
    std::array<LpGroupSettings, 2> lpGroups{};
    bool operator==(const ProfileSettings&) const = default;
};

// A settings profile: the settings and where they came from.
struct SettingsProfile {
    QString meterSerial;
    QDateTime savedAt; // UTC
    QString toolVersion;
    ProfileSettings settings;
    bool operator==(const SettingsProfile&) const = default;
};

} // namespace kv

#pragma once

#include "meter/pass_readings.h"
#include "meter/quantities.h"

#include <QByteArrayView>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace kv {

// The poll pass's values as numbers: the one decode of the pass's bytes, from
// which the window's texts, the console's records, the trend, the checks and
// the profiles all take theirs. Phase arrays hold a, b, c and then the average
// or total, in the order the meter keeps them, as the window shows them (see
// shownFloat: a NaN of the wire is 0 there).
struct MeterValues {
    // Every quantity as the meter sent it: a float of the wire exactly (NaN
    // and infinities kept), a register's number, or its tenths divided.
    // Unset when the pass did not bring its read.
    std::array<std::optional<double>, kQuantityCount> quantities{};
    // The value of quantity q as the window shows it; 0 when unset.
    double shown(std::size_t q) const;

    bool pollBlock = false; // the pass brought reads 1 to 5, which the rest needs
    // Of the pass, as PassReadings has them: all nine reads succeeded, and the
    // age of read 1's reply (the meter's clock) when the pass ended.
    bool complete = false;
    qint64 clockReplyAgeMs = -1;

    std::array<double, 4> phaseVoltage{}; // V-N a, b, c, average
    std::array<double, 4> lineVoltage{};  // V-L ab, bc, ca, average
    std::array<double, 4> current{};      // A a, b, c, average
    std::array<double, 4> kW{};           // a, b, c, total
    std::array<double, 4> kvar{};
    std::array<double, 4> kVA{};
    std::array<double, 4> pf{};
    std::array<double, 3> voltageAngle{}; // degrees, a, b, c
    std::array<double, 3> currentAngle{};
    std::array<double, 5> energy{}; // kWh+, kWh-, kvarh+, kvarh-, kVAh
    std::uint8_t wiringCode = 0;    // the code behind txt_Wiring
    std::uint8_t phaseSequenceCode = 0;
    QString serial;
    // The meter's clock as it read it; invalid when the fields make no date.
    QDateTime meterClock;
    // Its fields as they came: year of the century, month, day, hour, minute, second.
    std::array<std::uint8_t, 6> clockFields{};
    // Load-profile settings of groups 1 and 2.
    std::array<std::uint16_t, 2> lpDataCounter{};
    std::array<std::uint16_t, 2> lpInterval{};
    std::array<std::uint16_t, 12> lpGroup1Channels{};
    std::array<std::uint16_t, 8> lpGroup2Channels{};
    std::array<std::uint16_t, 2> lpValidIntervals{};
    std::array<std::uint16_t, 2> lpMaxIntervals{};
    std::array<std::uint16_t, 2> lpBeginCounts{};
    std::array<std::uint8_t, 50> displayItems{}; // display position 1..50 -> item code
    std::uint16_t scrollTime = 0;                // seconds, holding 4176
    // The line settings as the meter holds them (holding 4096..4098) and its
    // wiring setting (holding 4100: 0 Auto .. 5 3P4W).
    std::uint16_t address = 0;
    std::uint16_t baudCode = 0; // 1 = 9600, 2 = 19200
    std::uint16_t stopBits = 0;
    std::uint16_t wiringSetting = 0;

    // From reads 6 to 9; unset when the pass did not bring them.
    std::optional<double> frequency;
    // Energy kind j (kWh+, kWh-, kvarh+, kvarh-, kVAh) of phase k at [k][j].
    std::optional<std::array<std::array<double, 5>, 3>> phaseEnergy;
    std::optional<double> ptRatio; // PT ratio 1 (the tenths already divided)
    std::optional<std::uint16_t> ctRatio;
    std::optional<double> ptRatio2;

    bool operator==(const MeterValues&) const = default;
};

// Puts the data of one read of a pass (the poll block for reads 1 to 5) into
// `values`; a read shorter than it should be leaves them as they were.
void decodeRead(MeterValues& values, QuantityRead read, QByteArrayView data);

// The values of whatever reads the pass brought.
MeterValues decodeReadings(const PassReadings& pass);

// The values of a pass; nothing when its poll block is short.
std::optional<MeterValues> decodeMeterValues(const PassReadings& pass);

// The serial number from the data of read 3 (input 4096..4115), one byte a
// character up to its first NUL; empty when the data is short.
QString identitySerial(QByteArrayView identity);

} // namespace kv

#pragma once

#include "meter/register_map.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

namespace kv {

// The meter shows stored intervals through a record window (reg::kLpIntervalPointer,
// reg::kLpRecordWindow1 and 2); a batch reads up to four records.
inline constexpr int kLpMaxBatch = 4;

// The pointer register's data bytes for interval n (1..65535), high byte first.
std::array<std::uint8_t, 2> lpIntervalPointerBytes(int n);
// First input register of the record window of group index 0 or 1.
std::uint16_t lpRecordWindowStart(int group);
// One record: date and time bytes plus one float (two registers) per channel.
inline constexpr int lpRecordRegisters(int dc) {
    return 2 * dc + 3;
}
inline constexpr qsizetype lpRecordBytes(qsizetype dc) {
    return 4 * dc + 6;
}
// Registers to read for `count` consecutive records.
inline constexpr int lpRecordQuantity(int count, int dc) {
    return count * lpRecordRegisters(dc);
}

// A record as it goes into the file.
struct LpRecord {
    QString date;       // 2011/1/27
    QString time;       // 8:5:0
    QStringList values; // one per channel, "0.0000" pattern
};

// Decodes record r of a batch of records with dc channels; nothing when the
// bytes do not hold the whole record.
std::optional<LpRecord> decodeRecord(const QByteArray& bytes, int r, int dc);

// At least one digit before the point and exactly four after, rounded half
// away from zero on the value's 15-digit decimal form, '-' for negative values.
// The separator is always '.' so that a value stays one column of the file.
QString lpValueText(double v);

} // namespace kv

#pragma once

#include "meter/pass_readings.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace kv::logger {

// One quantity of a pass: its key and unit as `kv4870 read` names them, and
// its value as the meter's float32 shows it; absent when the pass did not
// bring it or it was not finite.
struct Quantity {
    QString key;
    QString unit;
    std::optional<float> value;
    bool operator==(const Quantity&) const = default;
};

// One pass of one meter, as every sink gets it.
struct LogRecord {
    QDateTime time; // the moment of the pass's last reply, with the local offset
    QString serial; // the meter's serial text; empty when the pass did not read it
    int address = 0;
    QString line;          // the line's label (its device or "port N")
    QString name;          // the meter's name from the config; may be empty
    std::uint64_t seq = 0; // per meter, +1 each pass, kept across restarts
    bool complete = false;
    QStringList failedReads; // the reads of the pass that did not succeed
    QList<Quantity> quantities;
    QByteArray valuesJson; // the "values" object of `kv4870 read --format json`
    bool operator==(const LogRecord&) const = default;
};

// The names of the nine reads as a record lists the failed ones.
QStringList failedReadsOf(const PassReadings& pass);

// The record of one pass; `keep`, when not empty, the quantity keys to keep.
// seq is left 0 (the spool's state gives it).
LogRecord buildLogRecord(const PassReadings& pass, const QDateTime& lastReply, int address,
                         const QString& line, const QString& name, const QStringList& keep);

// ISO 8601 with milliseconds and the offset from UTC ("2026-12-19T13:05:01.250+01:00").
QString isoWithOffset(const QDateTime& time);

// The MQTT state object: time, serial, address, line, seq, complete,
// failed_reads, values.
QByteArray stateJson(const LogRecord& record);

// A record's identity for a meter across restarts: its serial, or
// "<line>#<address>" before any serial was read.
QString meterKey(const LogRecord& record);

} // namespace kv::logger

Q_DECLARE_METATYPE(kv::logger::LogRecord)

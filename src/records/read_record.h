#pragma once

#include "meter/pass_readings.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace kv {

// One value of a pass as the console prints it.
struct ReadField {
    QString key;  // json key, csv column and influx field; stable
    QString name; // the window's caption for the box
    QString unit; // empty when the value has none
    QString text; // the window's number format; empty when the pass did not bring it
    bool numeric = true;
    // The meter's value itself, for the machine formats: a float of the wire
    // decoded as IEEE single precision (NaN and infinities kept), or a
    // register's integer. Unset when the pass did not bring it.
    std::optional<double> value;
    bool single = false;  // `value` is a float of the wire
    bool integer = false; // `value` is a count or a register's whole number
    // A text field's text in the machine formats when it differs from the
    // window's (the meter's clock in ISO 8601, "2026-11-30T17:42:08").
    QString machineText;
    bool operator==(const ReadField&) const = default;
};

struct ReadRecord {
    QDateTime at;          // when the pass ended (the PC's clock)
    bool complete = false; // all nine reads succeeded
    QList<ReadField> fields;
};

// The boxes a pass fills, in the window's order, with the window's texts
// ('.' as the decimal separator). Every field is there; those of reads the
// pass did not bring have an empty text.
// The shortest text that reads back as the field's value (float32 for a
// float of the wire); nothing when there is none or it is not finite.
std::optional<QString> machineNumber(const ReadField& field);

ReadRecord readRecord(const PassReadings& pass, const QDateTime& at);

} // namespace kv

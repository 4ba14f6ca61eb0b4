#pragma once

#include "polling/pass_readings.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace kv::console {

// One value of a pass as the console prints it.
struct ReadField {
    QString key;  // json key, csv column and influx field; stable
    QString name; // the window's caption for the box
    QString unit; // empty when the value has none
    QString text; // the window's number format; empty when the pass did not bring it
    bool numeric = true;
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
ReadRecord readRecord(const PassReadings& pass, const QDateTime& at);

} // namespace kv::console

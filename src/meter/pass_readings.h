#pragma once

#include <QByteArray>
#include <QDateTime>

namespace kv {

// The data bytes of one poll pass as the meter sent them, for what follows
// the passes (trend, wiring check, profiles, the console program). A read the
// pass did not reach, or that failed, leaves its array empty.
struct PassReadings {
    QByteArray pollBlock;   // reads 1 to 5: 564 bytes
    QByteArray frequency;   // read 6 (input 4222/4223): 4 bytes
    QByteArray phaseEnergy; // read 7 (input 4308..4337): 60 bytes
    QByteArray ratios;      // read 8 (holding 4129/4130): 4 bytes
    QByteArray ptRatio2;    // read 9 (holding 17554/17555): 4 bytes
    // All nine reads succeeded (the pending commands may follow).
    bool complete = false;
    // Milliseconds from the reply of read 1, which carries the meter's clock,
    // to the end of the pass; -1 when the pass brought no poll block. The PC's
    // time to set against the meter's is the time of that reply.
    qint64 clockReplyAgeMs = -1;
};

} // namespace kv

#pragma once

#include <QByteArray>
#include <QChar>
#include <QSet>
#include <QString>
#include <vector>

namespace kv {
class MainForm;
}

namespace kvtest {

// One frame of the simulated meter's wire log ("<ms> rx|tx <hex>").
struct WireFrame {
    double ms = 0;
    bool toMeter = false; // rx: from the tool
    QByteArray bytes;
};

struct WireLog {
    std::vector<WireFrame> frames;
    int faultNotes = 0;        // "-- fault ..." lines: requests the meter struck
    qsizetype firstFault = -1; // index into frames of the first frame after the first strike
};

WireLog readWireLog(const QString& path);

// A whole, well-formed reply of the meter at `address` (length for its byte
// count, good CRC).
bool isGoodReply(const QByteArray& frame, quint8 address);

// The measurement texts of the window (all boxes the poll block fills from
// read 4), in the decoder's order, joined by '|'; empty before any decode.
QString shownMeasurements(const kv::MainForm& form);

// The same texts for every good read-4 reply the meter served, decoded by the
// tool's own decoder.
QSet<QString> servedMeasurements(const WireLog& log, quint8 address, QChar decimalSeparator,
                                 qsizetype fromFrame = 0);

// Requests the tool sent that write register `reg` (function 16).
int writesTo(const WireLog& log, quint16 reg, qsizetype fromFrame = 0);

} // namespace kvtest

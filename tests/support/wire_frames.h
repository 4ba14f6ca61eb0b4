#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <cstdint>
#include <vector>

namespace kvtest {

// One line of the simulated meter's wire log: a frame (rx from the tool, tx
// to it) or a note about what else happened on the line.
struct WireEntry {
    double ms = 0; // the frame's first byte on the wire
    enum class Kind { FromTool, ToTool, Note } kind = Kind::Note;
    QByteArray bytes;
    QString note;

    bool fromTool() const { return kind == Kind::FromTool; }
    bool toTool() const { return kind == Kind::ToTool; }
};

inline std::vector<WireEntry> readWireEntries(const QString& path) {
    std::vector<WireEntry> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const qsizetype space = raw.indexOf(' ');
        if (space < 0) continue; // an unfinished last line
        WireEntry e;
        e.ms = raw.left(space).toDouble();
        const QByteArray rest = raw.mid(space + 1);
        if (rest.startsWith("rx ") || rest.startsWith("tx ")) {
            e.kind = rest.startsWith("rx") ? WireEntry::Kind::FromTool : WireEntry::Kind::ToTool;
            e.bytes = QByteArray::fromHex(rest.mid(3));
        } else {
            e.note = QString::fromUtf8(rest.startsWith("-- ") ? rest.mid(3) : rest);
        }
        out.push_back(e);
    }
    return out;
}

// The write requests (function 16) in the wire log, as hex without the CRC.
inline QList<QByteArray> writeRequests(const QString& wireLog) {
    QList<QByteArray> out;
    for (const WireEntry& e : readWireEntries(wireLog))
        if (e.fromTool() && e.bytes.size() > 9 && e.bytes.at(1) == 0x10)
            out << e.bytes.first(e.bytes.size() - 2).toHex().toUpper();
    return out;
}

// Address, function code, start and quantity of a read request (8 bytes).
struct ReadRequest {
    int address = 0;
    int functionCode = 0;
    int start = 0;
    int quantity = 0;
    bool operator==(const ReadRequest&) const = default;
};

inline ReadRequest readRequestOf(const QByteArray& frame) {
    const auto u = [&](int i) { return int(std::uint8_t(frame.at(i))); };
    if (frame.size() != 8) return {};
    return {u(0), u(1), u(2) << 8 | u(3), u(4) << 8 | u(5)};
}

// Milliseconds a frame of `bytes` takes on an 8N1 line.
inline double frameMs(qsizetype bytes, int baud) {
    return double(bytes) * 10.0 * 1000.0 / baud;
}

} // namespace kvtest

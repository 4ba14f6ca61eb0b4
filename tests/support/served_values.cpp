/*
 * Checks what the window shows against what the meter sent. readWireLog() turns the log into
 * frames; servedMeasurements() decodes each good measurement reply among them into one joined
 * string, and shownMeasurements() builds the same kind of string from the window's boxes. The two
 * can be compared only because both list the texts in the same order and join them alike.
 */
#include "served_values.h"

#include "form_controls.h"
#include "wire_frames.h"

#include "modbus/crc.h"
#include "polling/poll_block_decode.h"
#include "ui/main_form.h"

#include <QFile>
#include <QLineEdit>
#include <QStringList>
#include <algorithm>

namespace kvtest {

namespace {

// The texts of the control array `name`'s boxes First..Last.
template <int First, int Last>
void addShown(QStringList& out, const kv::MainForm& f, const char* name) {
    for (int i = First; i <= Last; ++i)
        out << control<QLineEdit>(f, name, i)->text();
}

template <int First, int Last>
void addTexts(QStringList& out, const kv::TextArray<First, Last>& texts) {
    for (int i = First; i <= Last; ++i)
        out << texts(i);
}

// Empty texts keep their place as long as one is filled: "1", "", "2" gives "1||2". Only when all
// are empty is the result empty.
QString joined(const QStringList& texts) {
    for (const QString& t : texts)
        if (!t.isEmpty()) return texts.join(u'|');
    return {};
}

} // namespace

WireLog readWireLog(const QString& path) {
    WireLog log;
    for (const WireEntry& e : readWireEntries(path)) {
        if (e.kind == WireEntry::Kind::Note) {
            // The count goes up on every fault note, but the first alone sets the index: after 6
            // frames it is 6, the place the next frame will take.
            if (e.note.startsWith(QLatin1String("fault")) && log.faultNotes++ == 0)
                log.firstFault = static_cast<qsizetype>(log.frames.size());
            continue;
        }
        log.frames.push_back(WireFrame{e.ms, e.fromTool(), e.bytes});
    }
    return log;
}

bool isGoodReply(const QByteArray& frame, quint8 address) {
    if (frame.size() < 5 || static_cast<quint8>(frame[0]) != address) return false;
    // A write reply is 8 bytes; a read reply has 5 around its data, so a byte count of 180 makes
    // 185. An exception reply, 5 bytes with a nonzero code in the count's place, fails the length
    // test.
    const qsizetype expected =
        static_cast<quint8>(frame[1]) == 16 ? 8 : static_cast<quint8>(frame[2]) + qsizetype(5);
    if (frame.size() != expected) return false;
    const std::uint16_t crc = kv::crc16(frame, static_cast<int>(frame.size() - 2));
    return static_cast<quint8>(frame[frame.size() - 2]) == (crc & 0xFF) &&
           static_cast<quint8>(frame[frame.size() - 1]) == (crc >> 8);
}

QString shownMeasurements(const kv::MainForm& f) {
    QStringList out;
    addShown<3, 6>(out, f, "txt_I_Result");
    addShown<3, 6>(out, f, "txt_W_Result");
    addShown<3, 6>(out, f, "txt_Var_Result");
    addShown<3, 6>(out, f, "txt_VA_Result");
    addShown<0, 2>(out, f, "txt_V_Angle");
    addShown<0, 2>(out, f, "txt_I_Angle");
    addShown<3, 6>(out, f, "txt_PF_Result");
    addShown<0, 3>(out, f, "txt_V_N");
    addShown<0, 3>(out, f, "txt_V_B");
    addShown<0, 4>(out, f, "txt_kWh");
    return joined(out);
}

QSet<QString> servedMeasurements(const WireLog& log, quint8 address, QChar separator,
                                 qsizetype fromFrame) {
    // Read 4 is the only input-register read of 90 registers; its data sits
    // at bytes 340..519 of the poll block, where all measurements come from.
    QSet<QString> served;
    // A start below 0 means the whole log, so firstFault can be passed even when it is still -1.
    for (qsizetype i = std::max<qsizetype>(fromFrame, 0); i < qsizetype(log.frames.size()); ++i) {
        const WireFrame& f = log.frames[static_cast<std::size_t>(i)];
        if (f.toMeter || f.bytes.size() != 185 || static_cast<quint8>(f.bytes[1]) != 4 ||
            !isGoodReply(f.bytes, address))
            continue;
        // Only read 4's part is filled in; the rest of the block stays zero.
        QByteArray block(kv::kPollBlockBytes, '\0');
        block.replace(340, 180, f.bytes.mid(3, 180));
        const auto m = kv::decodeMeasurements(block, separator);
        QStringList out;
        addTexts(out, m->txt_I_Result);
        addTexts(out, m->txt_W_Result);
        addTexts(out, m->txt_Var_Result);
        addTexts(out, m->txt_VA_Result);
        addTexts(out, m->txt_V_Angle);
        addTexts(out, m->txt_I_Angle);
        addTexts(out, m->txt_PF_Result);
        addTexts(out, m->txt_V_N);
        addTexts(out, m->txt_V_B);
        addTexts(out, m->txt_kWh);
        served.insert(joined(out));
    }
    return served;
}

// Counts frames, not distinct writes: a request sent again after a fault counts again, and the CRC
// is not checked.
int writesTo(const WireLog& log, quint16 reg, qsizetype fromFrame) {
    int n = 0;
    for (qsizetype i = std::max<qsizetype>(fromFrame, 0); i < qsizetype(log.frames.size()); ++i)
        if (const WireFrame& f = log.frames[static_cast<std::size_t>(i)];
            f.toMeter && f.bytes.size() >= 8 && static_cast<quint8>(f.bytes[1]) == 16 &&
            static_cast<quint8>(f.bytes[2]) == (reg >> 8) &&
            static_cast<quint8>(f.bytes[3]) == (reg & 0xFF))
            ++n;
    return n;
}

} // namespace kvtest

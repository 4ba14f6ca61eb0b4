/*
 * Puts a frame record into words for display and export. describeFrame picks the wording by event,
 * and the helpers read function, addresses and values from the raw bytes, checking the length
 * first because a frame may be cut short. Meanings are read from `bytes`, while shownBytes prefers
 * `wire`, which also supplies the Modbus TCP prefix.
 */
#include "diagnostics/frame_meaning.h"

#include "modbus/frames.h"

#include <QStringList>

namespace kv {

namespace {

// Goes through an unsigned byte, because char may be signed: 0x90 has to give 144, not -112. The
// index must lie within the array.
int u8(const QByteArray& b, int i) {
    return static_cast<std::uint8_t>(b[i]);
}

QString readName(std::uint8_t function) {
    switch (function) {
    case 3:
        return QStringLiteral("read holding");
    case 4:
        return QStringLiteral("read input");
    default:
        return QStringLiteral("function %1").arg(function);
    }
}

QString attemptOf(int attempt, int attempts) {
    return QStringLiteral("attempt %1 of %2").arg(attempt).arg(attempts);
}

QString describeWrite(const QByteArray& frame) {
    FrameRecord f;
    requestFields(frame, f);
    // A frame of 13 bytes carries (13 - 9) / 2 = 2 values.
    const int values = (static_cast<int>(frame.size()) - 9) / 2; // header 7, CRC 2
    // With fewer values than the quantity claims, only start and size are told. This also keeps
    // the loop below inside the frame.
    if (values < 1 || values < f.quantity)
        return QStringLiteral("write %1, %2 bytes").arg(f.start).arg(frame.size());
    QStringList shown;
    // Shows at most four values, each with its high byte first: 0x01 0x2C is 300.
    for (int i = 0; i < f.quantity && i < 4; ++i)
        shown << QString::number(u8(frame, 7 + 2 * i) << 8 | u8(frame, 8 + 2 * i));
    if (f.quantity > 4) shown << QStringLiteral("…");
    // Start 100 with three registers is written "100..102"; a single register has no range.
    const QString where = f.quantity == 1
                              ? QString::number(f.start)
                              : QStringLiteral("%1..%2").arg(f.start).arg(f.start + f.quantity - 1);
    return QStringLiteral("write %1 = %2").arg(where, shown.join(QStringLiteral(", ")));
}

QString describeRequest(const FrameRecord& r, int attempts) {
    QString text;
    // A write also shows its values. Other requests need six bytes for their fields, and anything
    // shorter is described by its length alone.
    if (r.bytes.size() >= 8 && u8(r.bytes, 1) == 16)
        text = describeWrite(r.bytes);
    else if (r.bytes.size() >= 6) {
        FrameRecord f;
        requestFields(r.bytes, f);
        text = describeTransaction(f.function, f.start, f.quantity);
    } else
        text = QStringLiteral("request, %1 bytes").arg(r.bytes.size());
    if (r.attempt > 1) text += QStringLiteral(", ") + attemptOf(r.attempt, attempts);
    return text;
}

// What is wrong with a reply that has a good CRC but does not answer its request.
QString badReplyText(const FrameRecord& r) {
    const QString bad = QStringLiteral("bad reply: ");
    // Comes first because the texts below read bytes 1 and 2.
    if (r.bytes.size() < 4) return bad + QStringLiteral("%1 bytes").arg(r.bytes.size());
    if (u8(r.bytes, 1) != r.function)
        return bad + QStringLiteral("function %1 for %2").arg(u8(r.bytes, 1)).arg(r.function);
    // A write is answered by an 8 byte echo of its start and quantity, so both pairs are shown
    // side by side. Other replies are judged by their byte count.
    if (r.function == 16) {
        if (r.bytes.size() != 8)
            return bad + QStringLiteral("echo of %1 bytes, not 8").arg(r.bytes.size());
        FrameRecord echo;
        requestFields(r.bytes, echo);
        return bad + QStringLiteral("echo %1 ×%2 for %3 ×%4")
                         .arg(echo.start)
                         .arg(echo.quantity)
                         .arg(r.start)
                         .arg(r.quantity);
    }
    return bad +
           QStringLiteral("byte count %1 for %2 registers").arg(u8(r.bytes, 2)).arg(r.quantity);
}

// "exception 02", and the address when another slave sent it.
QString exceptionText(const FrameRecord& r, int code) {
    // Two hexadecimal digits, so code 2 is written "02".
    QString text = QStringLiteral("exception %1").arg(code, 2, 16, QLatin1Char('0'));
    if (isForeignException(r))
        text += QStringLiteral(", address %1 ≠ %2").arg(u8(r.bytes, 0)).arg(r.address);
    return text;
}

QString describeReply(const FrameRecord& r, int attempts) {
    // A bad reply costs an attempt as a time-out does, and says which.
    const auto failed = [&](const QString& what) {
        return r.attempt > 0 ? what + QStringLiteral(", ") + attemptOf(r.attempt, attempts) : what;
    };
    // Tested before the check result, so an exception is named as such whatever `check` says.
    if (const int code = exceptionReplyCode(r.bytes); code >= 0) return exceptionText(r, code);
    switch (r.check) {
    case ReplyCheck::AddressError:
        return failed(QStringLiteral("address %1 ≠ %2")
                          .arg(r.bytes.isEmpty() ? 0 : u8(r.bytes, 0))
                          .arg(r.address));
    case ReplyCheck::CrcError:
        return failed(QStringLiteral("CRC error"));
    case ReplyCheck::BadReply:
        return failed(badReplyText(r));
    case ReplyCheck::Ok:
        break;
    }
    QString text = QStringLiteral("reply %1 bytes").arg(r.bytes.size());
    // Microseconds are rounded to the nearest millisecond: 1499 gives 1 and 1500 gives 2. A
    // negative time is left out.
    if (r.responseUs >= 0) text += QStringLiteral(", %1 ms").arg((r.responseUs + 500) / 1000);
    return text;
}

QString describeTimeOut(const FrameRecord& r, int attempts) {
    // A timed out attempt may still hold an exception reply, and that is then named instead of the
    // time-out.
    if (const int code = exceptionReplyCode(r.bytes); code >= 0)
        return exceptionText(r, code) + QStringLiteral(", ") + attemptOf(r.attempt, attempts);
    QString text = QStringLiteral("time-out, ") + attemptOf(r.attempt, attempts);
    if (!r.bytes.isEmpty())
        text += r.bytes.size() == 1 ? QStringLiteral(", 1 byte came")
                                    : QStringLiteral(", %1 bytes came").arg(r.bytes.size());
    return text;
}

} // namespace

QString describeTransaction(std::uint8_t function, std::uint16_t start, std::uint16_t quantity) {
    if (function == 16) return QStringLiteral("write %1 ×%2").arg(start).arg(quantity);
    return readName(function) + QStringLiteral(" %1 ×%2").arg(start).arg(quantity);
}

// Returns a reference into the record, so it is valid only as long as the record is.
const QByteArray& shownBytes(const FrameRecord& r) {
    return r.wire.isEmpty() ? r.bytes : r.wire;
}

namespace {
// "MBAP transaction 7, unit 15, " before the meaning of a Modbus TCP frame.
QString mbapPrefix(const QByteArray& w) {
    // The unit is byte 6, so seven bytes are needed. Without them, as with an empty `wire`, there
    // is no prefix.
    if (w.size() < 7) return {};
    return QStringLiteral("MBAP transaction %1, unit %2, ")
        .arg(u8(w, 0) << 8 | u8(w, 1))
        .arg(u8(w, 6));
}
} // namespace

// `attempts` is the total to show; the record holds only its own attempt number.
QString describeFrame(const FrameRecord& r, int attempts) {
    switch (r.event) {
    case FrameEvent::Request:
        return mbapPrefix(r.wire) + describeRequest(r, attempts);
    case FrameEvent::Reply:
        return mbapPrefix(r.wire) + describeReply(r, attempts);
    case FrameEvent::TimeOut:
        return describeTimeOut(r, attempts);
    case FrameEvent::GiveUp:
        return QStringLiteral("give-up after %1 attempts").arg(attempts);
    }
    return {};
}

QString hexBytes(const QByteArray& bytes) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    // An empty array has to leave here, since the length below would be -1.
    if (bytes.isEmpty()) return {};
    // Two digits a byte with a space between, so 2 bytes take 5 characters. The spaces are already
    // in place and only digits are written.
    QString out(bytes.size() * 3 - 1, u' ');
    QChar* to = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        to[3 * i] = kDigits[b >> 4];
        to[3 * i + 1] = kDigits[b & 15];
    }
    return out;
}

} // namespace kv

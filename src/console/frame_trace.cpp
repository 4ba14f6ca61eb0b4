/*
 * Writes the traffic of a link as lines of text: requests, replies, timeouts and the final giving
 * up. FrameTrace gets the events and hands each finished line to line_; the functions that word
 * the lines keep no state. The times are counted from the last requestSent(), so that call has to
 * come before a reply or a timeout.
 */
#include "console/frame_trace.h"

namespace kv::console {

namespace {
// Two upper-case hex digits a byte with a space between: the bytes 10 and 255 give "0A FF".
QString bytesText(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}
} // namespace

QString traceRequestLine(const QByteArray& frame, int attempt) {
    return QStringLiteral("send %1 (attempt %2)").arg(bytesText(frame)).arg(attempt);
}

QString traceReplyLine(const QByteArray& reply, ReplyCheck check, std::uint32_t afterMs) {
    // Stays empty for a good reply, so the line then ends with the bytes.
    QString why;
    switch (check) {
    case ReplyCheck::Ok:
        break;
    case ReplyCheck::AddressError:
        why = QStringLiteral(" (from another address)");
        break;
    case ReplyCheck::CrcError:
        why = QStringLiteral(" (CRC error)");
        break;
    case ReplyCheck::BadReply:
        why = QStringLiteral(" (not the reply asked for)");
        break;
    }
    return QStringLiteral("reply after %1 ms: %2%3").arg(afterMs).arg(bytesText(reply), why);
}

QString traceTimeoutLine(const QByteArray& partial, int attempt, std::uint32_t afterMs) {
    QString line =
        QStringLiteral("no whole reply after %1 ms to attempt %2").arg(afterMs).arg(attempt);
    // Silence and a broken-off reply read differently: two bytes received add ": 2 bytes 01 03",
    // none add nothing.
    if (!partial.isEmpty())
        line += QStringLiteral(": %1 bytes %2").arg(partial.size()).arg(bytesText(partial));
    return line;
}

void FrameTrace::requestSent(const QByteArray& frame, int attempt, const ClockReading& at) {
    // Overwritten by each request, so a retry is timed from its own sending and not from the first
    // attempt.
    sentAt_ = at;
    line_(traceRequestLine(frame, attempt));
}

void FrameTrace::replyReceived(const QByteArray& reply, ReplyCheck check, const ClockReading& at) {
    line_(traceReplyLine(reply, check, at.ms - sentAt_.ms));
}

void FrameTrace::attemptTimedOut(const QByteArray& partial, int attempt, const ClockReading& at) {
    line_(traceTimeoutLine(partial, attempt, at.ms - sentAt_.ms));
}

void FrameTrace::gaveUp(const ClockReading&) {
    line_(QStringLiteral("gave up"));
}

} // namespace kv::console

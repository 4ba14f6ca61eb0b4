/*
 * Carries RTU frames over a TCP connection, either unchanged or wrapped as Modbus TCP. output
 * connects again where needed and sends the request. readSocket puts RTU over TCP bytes straight
 * into in_, while Modbus TCP bytes gather in stream_ until takeModbusTcp finds the awaited reply
 * and converts it to RTU in in_. inBufferCount and input serve the caller from in_. A lost
 * connection leaves open_ true: the problem goes to the handler, and the next output tries to
 * connect.
 */
#include "modbus/tcp_port.h"

#include "modbus/crc.h"
#include "modbus/mbap.h"

#include <QEventLoop>
#include <QTimer>
#include <utility>

namespace kv {

TcpPort::TcpPort(NetworkAddress address, QObject* parent)
    : QObject(parent), address_(std::move(address)) {
    socket_.setReadBufferSize(kSocketReadBuffer);
    connect(&socket_, &QTcpSocket::readyRead, this, &TcpPort::readSocket);
    connect(&socket_, &QTcpSocket::errorOccurred, this, &TcpPort::onSocketError);
}

QString TcpPort::describe(QAbstractSocket::SocketError error) const {
    const QString where = deviceName();
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("%1: the host name '%2' does not resolve.").arg(where, address_.host);
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("%1: connection refused: nothing listens at that address and port.")
            .arg(where);
    case QAbstractSocket::SocketTimeoutError:
        // The time-out is shown in seconds with its fraction, so 2500 ms reads "2.5 s".
        return QStringLiteral("%1: no answer within %2 s (the connect time-out): is the gateway "
                              "on and reachable?")
            .arg(where, QString::number(connectTimeoutMs_ / 1000.0));
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("%1: the gateway closed the connection.").arg(where);
    default:
        break;
    }
    return QStringLiteral("%1: %2.").arg(where, socket_.errorString());
}

// Waits for the outcome in a nested event loop, so other events of this thread, including calls
// into this object, can run before it returns. Failure leaves the reason in lastError_; the
// callers decide how to report it.
bool TcpPort::connectNow() {
    // Bytes left from the old connection cannot be continued by the new one, so the partial frame
    // and the out-of-step mark go with it.
    socket_.abort();
    stream_.clear();
    outOfStep_ = false;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    bool timedOut = false;
    connect(&limit, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    // With the local loop as receiver, these connections end when the function returns.
    connect(&socket_, &QTcpSocket::connected, &loop, &QEventLoop::quit);
    connect(&socket_, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    socket_.connectToHost(address_.host, address_.port);
    // The outcome may already be known here. A quit sent before exec is lost, so the loop is
    // entered only while the attempt is still under way.
    if (socket_.state() != QAbstractSocket::ConnectedState &&
        socket_.state() != QAbstractSocket::UnconnectedState) {
        limit.start(connectTimeoutMs_);
        loop.exec();
    }
    if (socket_.state() == QAbstractSocket::ConnectedState) {
        // Small request frames leave at once instead of being held back to be joined with later
        // data.
        socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (connectedOnce_) ++reconnects_;
        connectedOnce_ = true;
        return true;
    }
    // When the limit ran out, the timer ended the wait and not a socket error, so the time-out
    // code is supplied here.
    const QAbstractSocket::SocketError error =
        timedOut ? QAbstractSocket::SocketTimeoutError : socket_.error();
    socket_.abort();
    lastError_ = describe(error);
    return false;
}

bool TcpPort::setPortOpen(bool open) {
    if (!open) {
        socket_.abort();
        open_ = false;
        in_.clear();
        stream_.clear();
        awaiting_ = false;
        return true;
    }
    // This tests the port, not the connection: a port whose connection has dropped still returns
    // true, and output restores it.
    if (open_) return true;
    if (!connectNow()) {
        openError_ = lastError_;
        return false;
    }
    openError_.clear();
    lastError_.clear();
    in_.clear();
    open_ = true;
    return true;
}

void TcpPort::onSocketError(QAbstractSocket::SocketError error) {
    if (socket_.state() == QAbstractSocket::ConnectingState ||
        socket_.state() == QAbstractSocket::HostLookupState)
        return;   // connectNow reports it
    // Reading first also lets a complete Modbus TCP reply clear awaiting_, so it is not reported
    // as cut off. What then remains in stream_ is an unfinished frame.
    readSocket(); // what came before the close still counts
    // On RTU over TCP a whole frame is one whose CRC checks (its residue is 0).
    const bool midReply =
        awaiting_ && (address_.framing == NetworkFraming::ModbusTcp
                          ? !stream_.isEmpty()
                          : !in_.isEmpty() && crc16(in_, static_cast<int>(in_.size())) != 0);
    tell(midReply ? QStringLiteral("%1: the gateway reset the connection in the middle of a "
                                   "reply.")
                        .arg(deviceName())
                  : describe(error));
}

void TcpPort::tell(const QString& problem) {
    lastError_ = problem;
    // While the port is still being opened the handler stays silent; setPortOpen reports that
    // failure through openError_.
    if (open_ && problem_) problem_(problem);
}

void TcpPort::readSocket() {
    char buf[4096];
    // Bounded by the socket's read buffer: a flood is taken in slices and the
    // window's events run between them.
    for (qint64 n; (n = socket_.read(buf, sizeof buf)) > 0;) {
        if (address_.framing == NetworkFraming::RtuOverTcp) {
            // With room for 10 bytes and 50 read, 10 are kept, 40 are dropped and badFrames_ rises
            // by one. Reading goes on even when in_ is full, so the socket is still emptied.
            const qint64 room = kMaxInput - in_.size();
            if (n > room) ++badFrames_;
            if (room > 0) in_.append(buf, std::min(n, room));
            continue;
        }
        stream_.append(buf, n);
        takeModbusTcp();
    }
}

void TcpPort::takeModbusTcp() {
    qsizetype at = 0;
    // One read may bring several frames or only part of one. Whole frames are taken in turn, and
    // an incomplete tail stays in stream_ for the next bytes.
    while (at < stream_.size()) {
        const MbapScan s =
            scanMbap(stream_.constData() + at, static_cast<int>(stream_.size() - at));
        if (s.status == MbapScan::Status::Incomplete) break;
        if (s.status == MbapScan::Status::Invalid) {
            // No way back into step on this connection: drop it all and
            // connect again before the next request.
            ++badFrames_;
            outOfStep_ = true;
            stream_.clear();
            return;
        }
        at += s.size;
        // Both the transaction number and the unit must match. If request 8 is awaited, a late
        // reply to 7 counts as stale, and so does a second reply to 8, because the first one
        // cleared awaiting_.
        if (awaiting_ && s.transactionId == transactionId_ && s.unitId == expectedUnit_) {
            in_ = rtuFromMbap(s.unitId, s.pdu);
            // The position has already moved past this frame, so its start is at minus s.size.
            lastWireReply_ = stream_.mid(at - s.size, s.size);
            awaiting_ = false;
        } else {
            ++staleReplies_;
        }
    }
    stream_.remove(0, at);
}

QByteArray TcpPort::networkFrame(bool request) const {
    if (address_.framing != NetworkFraming::ModbusTcp) return {};
    return request ? lastWire_ : lastWireReply_;
}

int TcpPort::inBufferCount() {
    if (!open_) return 0;
    // Fetches what the socket holds, so the count does not depend on readyRead having been
    // delivered.
    readSocket();
    return static_cast<int>(in_.size());
}

void TcpPort::clearInBuffer() {
    // Only the collected bytes go. awaiting_ and stream_ stay, so a reply still on its way is
    // accepted afterwards.
    in_.clear();
}

QByteArray TcpPort::input() {
    if (open_) readSocket();
    // RTU over TCP has no header to mark the end of a reply, so taking the bytes ends the wait.
    // For Modbus TCP the matching frame ends it.
    if (address_.framing == NetworkFraming::RtuOverTcp) awaiting_ = false;
    return std::exchange(in_, QByteArray());
}

void TcpPort::output(const QByteArray& bytes) {
    if (!open_) return;
    // Late but whole Modbus TCP replies are taken out of stream_ here; otherwise they would look
    // like a partial frame below and force a new connection.
    readSocket();
    // A reply cut short (or a stream out of step) would swallow the start of
    // the next one: a new connection starts clean. So does one the gateway
    // closed while idle.
    const bool partial = address_.framing == NetworkFraming::ModbusTcp && !stream_.isEmpty();
    if (socket_.state() != QAbstractSocket::ConnectedState || outOfStep_ || partial) {
        if (!connectNow()) {
            // Nothing goes out; the attempt runs out and the next one tries again.
            tell(lastError_);
            // Nothing was sent, so networkFrame must not show the previous request as this one.
            lastWire_.clear();
            return;
        }
    }
    // Leftover bytes would otherwise stand in front of the new reply.
    in_.clear();
    if (address_.framing == NetworkFraming::RtuOverTcp) {
        lastWire_ = bytes;
        awaiting_ = true; // until the link takes what came
    } else {
        // A fresh number for each request is what lets takeModbusTcp tell its reply from an
        // earlier one's.
        ++transactionId_;
        lastWireReply_.clear();
        lastWire_ = mbapFromRtu(bytes, transactionId_);
        // With no frame to send, this returns before bytes[0] is read and before a reply is
        // expected.
        if (lastWire_.isEmpty()) return;
        expectedUnit_ = static_cast<std::uint8_t>(bytes[0]);
        awaiting_ = true;
    }
    socket_.write(lastWire_);
    // Starts sending now instead of at the next turn of the event loop.
    socket_.flush();
}

} // namespace kv

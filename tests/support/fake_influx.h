#pragma once
// A stand-in for InfluxDB's write endpoint, for what a real one cannot be
// made to do on demand (answer 500, close mid-request).
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>

namespace kvlog {

// An InfluxDB write endpoint on the loopback that answers every request with
// `status` (0: closes the connection without a reply) until told to take
// writes, and keeps the points of the writes it took (or, told to count
// only, their number: a day of them would swell a process measured for its
// memory).
class FakeInflux : public QObject {
  public:
    FakeInflux(int status, QByteArray body) : status_(status), body_(std::move(body)) {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                s->setParent(this);
                connect(s, &QTcpSocket::readyRead, this, [this, s] { serve(s); });
                connect(s, &QTcpSocket::disconnected, this, [this, s] {
                    pending_.remove(s);
                    s->deleteLater();
                });
            }
        });
    }
    // The sockets, children of this, go after the members: none may call back.
    ~FakeInflux() override {
        for (QTcpSocket* s : findChildren<QTcpSocket*>())
            QObject::disconnect(s, nullptr, this, nullptr);
    }
    bool listen() { return server_.listen(QHostAddress::LocalHost, 0); }
    int port() const { return server_.serverPort(); }
    void takeWrites() { taking_ = true; }
    void countOnly() { counting_ = true; }
    int refused() const { return refused_; }
    // The points taken, each as its line (none kept when counting only).
    QList<QByteArray> points() const { return points_; }
    qint64 pointsTaken() const { return taken_; }

  private:
    void serve(QTcpSocket* s) {
        QByteArray& in = pending_[s];
        in += s->readAll();
        for (int guard = 0; guard < 100; ++guard) {
            const qsizetype end = in.indexOf("\r\n\r\n");
            if (end < 0) return;
            qsizetype length = 0;
            for (const QByteArray& h : in.left(end).split('\n'))
                if (h.toLower().startsWith("content-length:"))
                    length = h.mid(15).trimmed().toLongLong();
            if (in.size() < end + 4 + length) return;
            const QByteArray head = in.left(end);
            const QByteArray body = in.mid(end + 4, length);
            in.remove(0, end + 4 + length);
            if (!head.startsWith("POST /write?")) {
                s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
            } else if (taking_) {
                for (const QByteArray& line : body.split('\n'))
                    if (!line.isEmpty()) {
                        ++taken_;
                        if (!counting_) points_ << line;
                    }
                s->write("HTTP/1.1 204 No Content\r\n\r\n");
            } else {
                ++refused_;
                if (status_ == 0) {
                    s->abort();
                    return;
                }
                s->write(QStringLiteral("HTTP/1.1 %1 Refused\r\nContent-Type: application/json\r\n"
                                        "Content-Length: %2\r\n\r\n")
                             .arg(status_)
                             .arg(body_.size())
                             .toUtf8() +
                         body_);
            }
        }
    }
    QTcpServer server_;
    int status_;
    QByteArray body_;
    bool taking_ = false;
    bool counting_ = false;
    qint64 taken_ = 0;
    int refused_ = 0;
    QList<QByteArray> points_;
    QHash<QTcpSocket*, QByteArray> pending_;
};

} // namespace kvlog

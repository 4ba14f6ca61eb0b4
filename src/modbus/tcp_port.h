#pragma once

#include "modbus/network_address.h"
#include "modbus/serial_port.h"

#include <QByteArray>
#include <QObject>
#include <QTcpSocket>
#include <cstdint>
#include <functional>

namespace kv {

// A port behind an Ethernet gateway. RTU over TCP passes the link's frames
// through unchanged. Modbus TCP wraps each request in an MBAP header and
// hands the link, as its reply, only the frame with the request's transaction
// id and unit id, turned back into an RTU frame with a CRC, so the link's
// checks and retries run as on a serial line; a reply of an earlier attempt
// is dropped and counted. Nothing the gateway sends can grow the buffers
// past a few kilobytes.
class TcpPort final : public QObject, public SerialPort {
    Q_OBJECT
  public:
    static constexpr int kDefaultConnectTimeoutMs = 3000;
    // Bytes kept for the link on RTU over TCP (a flood beyond is dropped).
    static constexpr int kMaxInput = 4096;
    // What Qt may hold unread from the socket.
    static constexpr int kSocketReadBuffer = 65536;

    explicit TcpPort(NetworkAddress address, QObject* parent = nullptr);

    void setConnectTimeoutMs(int ms) { connectTimeoutMs_ = ms; }
    const NetworkAddress& address() const { return address_; }

    void setCommPort(int n) override { commPort_ = n; }
    int commPort() const override { return commPort_; }
    // Kept for the window; a network port has no baud rate or stop bits.
    void setSettings(const QString& settings) override { settings_ = settings; }
    QString settings() const override { return settings_; }
    bool setPortOpen(bool open) override;
    bool portOpen() const override { return open_; }
    QString openError() const override { return openError_; }
    void setInputLen(int) override {}
    int inBufferCount() override;
    void clearInBuffer() override;
    QByteArray input() override;
    void output(const QByteArray& bytes) override;
    QString deviceName() const override { return networkAddressText(address_); }

    // Replies dropped because they answered an earlier request (Modbus TCP).
    int staleReplies() const { return staleReplies_; }
    // Times the stream fell out of step (a bad header) or overflowed.
    int badFrames() const { return badFrames_; }
    // Connections made after the first (the gateway had closed the last one).
    int reconnects() const { return reconnects_; }
    // The last thing that went wrong with the connection; empty when none.
    QString lastError() const { return lastError_; }
    // The last request as it went on the network (MBAP bytes on Modbus TCP).
    QByteArray lastWireRequest() const { return lastWire_; }
    QByteArray networkFrame(bool request) const override;
    void setConnectionHandler(std::function<void(const QString&)> problem) override {
        problem_ = std::move(problem);
    }

  private:
    bool connectNow();
    void readSocket();
    void takeModbusTcp();
    void onSocketError(QAbstractSocket::SocketError error);
    QString describe(QAbstractSocket::SocketError error) const;
    void tell(const QString& problem);

    NetworkAddress address_;
    QTcpSocket socket_;
    int commPort_ = 1;
    QString settings_;
    int connectTimeoutMs_ = kDefaultConnectTimeoutMs;
    bool open_ = false;
    bool connectedOnce_ = false;
    bool outOfStep_ = false; // reconnect before the next request
    QString openError_;
    QString lastError_;
    QByteArray in_;     // what the link reads
    QByteArray stream_; // Modbus TCP bytes not yet a whole frame
    QByteArray lastWire_;
    QByteArray lastWireReply_; // the MBAP frame of the reply taken
    std::uint16_t transactionId_ = 0;
    std::uint8_t expectedUnit_ = 0;
    bool awaiting_ = false; // a request is out and its reply not yet taken
    int staleReplies_ = 0;
    int badFrames_ = 0;
    int reconnects_ = 0;
    std::function<void(const QString&)> problem_;
};

} // namespace kv

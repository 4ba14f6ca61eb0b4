#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

namespace kv {

// The operations the tool uses of its serial-port control. Names follow the
// control's properties so the link reads like the window's own code.
class SerialPort {
  public:
    virtual ~SerialPort() = default;

    // Port number 1..16; the next opening uses it.
    virtual void setCommPort(int n) = 0;
    virtual int commPort() const = 0;

    // "19200,n,8,1". An incomplete string ("19200,n,8,") is accepted and kept;
    // it is applied once it is complete. Written while open, it applies at once.
    virtual void setSettings(const QString& settings) = 0;
    virtual QString settings() const = 0;

    // Opening returns false when the port cannot be opened; openError() then
    // says why in words a technician can act on.
    virtual bool setPortOpen(bool open) = 0;
    virtual bool portOpen() const = 0;
    virtual QString openError() const = 0;

    // 0: one read of input() returns every waiting byte. Accepted while closed.
    virtual void setInputLen(int n) = 0;
    // Count of received bytes waiting; 0 on a closed port.
    virtual int inBufferCount() = 0;
    // Writing 0 throws the waiting received bytes away. Accepted while closed.
    virtual void clearInBuffer() = 0;
    // Returns and removes every waiting byte, oldest first.
    virtual QByteArray input() = 0;
    // Queues the whole frame and returns without waiting for transmission.
    virtual void output(const QByteArray& bytes) = 0;

    // The least time `bytes` bytes take on the line at the current settings,
    // in microseconds; 0 when the port cannot tell.
    virtual std::uint32_t lineTimeUs(int bytes) const {
        (void)bytes;
        return 0;
    }
    // Asks the port to wake the event pump when the next byte arrives. True
    // when it will; the request lasts until that byte or the next input().
    virtual bool signalNextArrival() { return false; }
    // True once the device has gone away under an open port (an adapter
    // unplugged); the port still counts as open until it is closed.
    virtual bool deviceGone() const { return false; }

    // The device the port opened last ("/dev/ttyUSB0", "COM3"); empty when
    // the port cannot tell.
    virtual QString deviceName() const { return {}; }
    // `removed` runs, with the device's name, when an open device goes away
    // (a USB adapter unplugged). The port still counts as open afterwards, so
    // the running transactions time out and give up as they always do.
    virtual void setRemovedHandler(std::function<void(const QString& device)> removed) {
        (void)removed;
    }
    // `problem` runs, with its text, when a network port's connection fails
    // under an open port (closed by the gateway, reset, a reconnect refused).
    virtual void setConnectionHandler(std::function<void(const QString& problem)> problem) {
        (void)problem;
    }
    // The last request (or the reply taken for it) as it went over a network
    // when that differs from the RTU frame the link sees: Modbus TCP's MBAP
    // frame. Empty on a serial line and on RTU over TCP.
    virtual QByteArray networkFrame(bool request) const {
        (void)request;
        return {};
    }
};

} // namespace kv

#pragma once

#include "modbus/lock_file.h"
#include "modbus/port_names.h"
#include "modbus/serial_port.h"
#include "modbus/tcp_port.h"

#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QSocketNotifier>
#include <memory>

namespace kv {

// The serial-port control over QSerialPort. A device named tcp://HOST:PORT or
// rtu+tcp://HOST:PORT opens a TcpPort instead, which then does the port's work.
class QtSerialPort final : public QObject, public SerialPort {
    Q_OBJECT
  public:
    explicit QtSerialPort(QObject* parent = nullptr);

    void setCommPort(int n) override { commPort_ = n; }
    int commPort() const override { return commPort_; }
    void setSettings(const QString& settings) override;
    QString settings() const override { return settings_; }
    bool setPortOpen(bool open) override;
    bool openNetwork(const DeviceNameParse& name);
    bool portOpen() const override { return net_ ? net_->portOpen() : open_; }
    QString openError() const override { return openError_; }
    void setInputLen(int) override {}
    int inBufferCount() override;
    void clearInBuffer() override;
    QByteArray input() override;
    void output(const QByteArray& bytes) override;
    std::uint32_t lineTimeUs(int bytes) const override;
    bool signalNextArrival() override;

    QString deviceName() const override { return net_ ? net_->deviceName() : lastChoice_.device; }
    void setRemovedHandler(std::function<void(const QString&)> removed) override {
        removed_ = std::move(removed);
    }
    void setConnectionHandler(std::function<void(const QString&)> problem) override {
        problem_ = problem;
        if (net_) net_->setConnectionHandler(std::move(problem));
    }
    // Decides the device behind each port number at opening; without one the
    // environment and the platform default do.
    void setChooser(PortChooser chooser) { chooser_ = std::move(chooser); }
    PortChoice choiceFor(int n) const;
    // The device the last opening tried and where it came from.
    const PortChoice& lastChoice() const { return lastChoice_; }
    // The device went away while the tool held it open (adapter unplugged).
    bool deviceGone() const override { return !net_ && open_ && !serial_.isOpen(); }
    QByteArray networkFrame(bool request) const override {
        return net_ ? net_->networkFrame(request) : QByteArray();
    }
    // The network port in use while one is open; nullptr on a serial device.
    TcpPort* networkPort() const { return net_.get(); }
    // The connect time-out of network ports opened from now on.
    void setConnectTimeoutMs(int ms) { connectTimeoutMs_ = ms; }

  private:
    void applySettings();
    void onError(QSerialPort::SerialPortError error);
    void setReadNotifier(bool enabled);
    int driverQueued(); // received bytes the driver holds and QSerialPort has not fetched

    QSerialPort serial_;
    DeviceNumberLock deviceLock_;
    int commPort_ = 1;
    QString settings_;
    LineSettings line_; // settings_ parsed
    QPointer<QSocketNotifier> readNotifier_;
    bool open_ = false; // open as far as the tool is concerned
    QString openError_;
    PortChooser chooser_;
    PortChoice lastChoice_;
    std::function<void(const QString&)> removed_;
    std::unique_ptr<TcpPort> net_;
    std::function<void(const QString&)> problem_;
    int connectTimeoutMs_ = TcpPort::kDefaultConnectTimeoutMs;
};

} // namespace kv

#include "modbus/qt_serial_port.h"

#include "modbus/open_failure_probe.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#endif

namespace kv {

QtSerialPort::QtSerialPort(QObject* parent) : QObject(parent) {
    connect(&serial_, &QSerialPort::errorOccurred, this, &QtSerialPort::onError);
    // A reply arrives a few bytes at a time, and every arrival would wake the
    // event loop; the link counts the bytes on its own schedule. So the port's
    // read notifier rests while a reply is awaited, unless the link asks for
    // the next arrival, and then only until that arrival.
    connect(&serial_, &QSerialPort::readyRead, this, [this] { setReadNotifier(false); });
}

void QtSerialPort::setReadNotifier(bool enabled) {
    // QSerialPort reads through a read notifier it owns (and re-creates on
    // every opening); a read of its own switches it on again.
    if (!readNotifier_) {
        for (QSocketNotifier* n :
             serial_.findChildren<QSocketNotifier*>(Qt::FindDirectChildrenOnly))
            if (n->type() == QSocketNotifier::Read) readNotifier_ = n;
        if (!readNotifier_) return;
    }
    if (readNotifier_->isEnabled() != enabled) readNotifier_->setEnabled(enabled);
}

void QtSerialPort::setSettings(const QString& settings) {
    settings_ = settings;
    line_ = parseLineSettings(settings_);
    if (serial_.isOpen()) applySettings();
}

void QtSerialPort::applySettings() {
    const LineSettings& s = line_;
    if (!s.complete) return; // kept until the string is complete
    serial_.setBaudRate(s.baud);
    serial_.setDataBits(static_cast<QSerialPort::DataBits>(s.dataBits));
    serial_.setParity(s.parity == 'e'   ? QSerialPort::EvenParity
                      : s.parity == 'o' ? QSerialPort::OddParity
                                        : QSerialPort::NoParity);
    serial_.setStopBits(s.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    serial_.setFlowControl(QSerialPort::NoFlowControl);
}

bool QtSerialPort::setPortOpen(bool open) {
    if (!open) {
        if (serial_.isOpen()) serial_.close();
        net_.reset();
        deviceLock_.release();
        open_ = false;
        return true;
    }
    if (open_) return true;
    lastChoice_ = choiceFor(commPort_);
    const QString device = lastChoice_.device;
    if (const DeviceNameParse name = parseDeviceName(device);
        name.kind != DeviceNameParse::Kind::Serial)
        return openNetwork(name);
    // Opened and locked by the device a link names, so that two names of one
    // adapter cannot both open it.
    const QString resolved = resolvedDevicePath(device);
    QString holder;
    if (!deviceLock_.take(resolved, holder)) {
        OpenFailure busy;
        busy.cause = OpenFailure::Cause::InUse;
        busy.device = device;
        busy.holder = holder;
        openError_ =
            describeOpenFailure(busy) + QLatin1Char('\n') + portChoiceHelp(commPort_, lastChoice_);
        return false;
    }
    serial_.setPortName(resolved);
    if (!serial_.open(QIODevice::ReadWrite)) {
        deviceLock_.release();
        openError_ =
            describeOpenFailure(probeOpenFailure(serial_.error(), device, serial_.errorString())) +
            QLatin1Char('\n') + portChoiceHelp(commPort_, lastChoice_);
        serial_.clearError();
        return false;
    }
    applySettings();
    serial_.clear(QSerialPort::AllDirections);
    openError_.clear();
    open_ = true;
    return true;
}

bool QtSerialPort::openNetwork(const DeviceNameParse& name) {
    if (name.kind == DeviceNameParse::Kind::Invalid) {
        openError_ = name.error + QLatin1Char('\n') + portChoiceHelp(commPort_, lastChoice_);
        return false;
    }
    auto net = std::make_unique<TcpPort>(name.address);
    net->setCommPort(commPort_);
    net->setSettings(settings_);
    net->setConnectTimeoutMs(connectTimeoutMs_);
    net->setConnectionHandler(problem_);
    if (!net->setPortOpen(true)) {
        openError_ = net->openError() + QLatin1Char('\n') + portChoiceHelp(commPort_, lastChoice_);
        return false;
    }
    net_ = std::move(net);
    openError_.clear();
    open_ = true;
    return true;
}

int QtSerialPort::inBufferCount() {
    if (net_) return net_->inBufferCount();
    if (!open_ || !serial_.isOpen()) return 0;
    // What the driver holds counts too, not only what the event loop has
    // already fetched (its notifier rests once a reply has begun).
    return static_cast<int>(serial_.bytesAvailable()) + driverQueued();
}

int QtSerialPort::driverQueued() {
#ifdef Q_OS_UNIX
    int queued = 0;
    if (::ioctl(static_cast<int>(serial_.handle()), FIONREAD, &queued) == 0) return queued;
    return 0;
#else
    serial_.waitForReadyRead(0);
    return 0;
#endif
}

void QtSerialPort::clearInBuffer() {
    if (net_) return net_->clearInBuffer();
    if (serial_.isOpen()) {
        serial_.readAll();
        serial_.clear(QSerialPort::Input);
    }
}

QByteArray QtSerialPort::input() {
    if (net_) return net_->input();
    if (!serial_.isOpen()) return {};
    serial_.waitForReadyRead(0); // fetch what the driver holds
    if (!serial_.isOpen()) return {};
    const QByteArray bytes = serial_.readAll();
    setReadNotifier(true); // hangs and stray bytes are noticed until the next reply begins
    return bytes;
}

void QtSerialPort::output(const QByteArray& bytes) {
    if (net_) return net_->output(bytes);
    if (!serial_.isOpen()) return;
    serial_.write(bytes);
    serial_.flush(); // hand the frame to the driver now, not at the next event-loop turn
    setReadNotifier(false);
}

PortChoice QtSerialPort::choiceFor(int n) const {
    if (chooser_) return chooser_(n);
    PortChoiceInputs inputs;
    inputs.environment = qEnvironmentVariable(qPrintable(portEnvironmentName(n)));
    return choosePort(n, inputs);
}

std::uint32_t QtSerialPort::lineTimeUs(int bytes) const {
    if (net_) return 0; // no byte times on a network
    return kv::lineTimeUs(line_, bytes);
}

bool QtSerialPort::signalNextArrival() {
    if (net_) return net_->signalNextArrival();
    if (!open_ || !serial_.isOpen()) return false;
    setReadNotifier(true);
    return true;
}

void QtSerialPort::onError(QSerialPort::SerialPortError error) {
    if (error == QSerialPort::ResourceError && serial_.isOpen()) {
        // The device went away (adapter unplugged). Release it so its notifier
        // stops firing; the tool still counts the port as open, so the running
        // transactions time out and take the tool off line with their message.
        serial_.close();
        // Its number goes to the next device the system makes: the lock by
        // number must not hold that one.
        deviceLock_.release();
        if (removed_) removed_(lastChoice_.device);
    }
}

} // namespace kv

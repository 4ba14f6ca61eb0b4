#pragma once

#include "modbus/link_observer.h"
#include "modbus/modbus_link.h"
#include "modbus/qt_serial_port.h"
#include "modbus/qt_timing.h"
#include "ports/line_args.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace kv {

// What ended a pass or write that did not complete.
enum class LineFailure {
    Removed, // the port's device went away
    Refused, // the meter asked sent an exception reply
    NoReply, // silence: the link gave up
};

// The port, clock, pump and link of one console run or one logger line, on
// line once opened.
// It watches the link for exception replies, so that a refusal can be told
// from silence.
class LineSession final : public LinkObserver {
  public:
    explicit LineSession(const LineArgs& line);
    ~LineSession() override;

    // Opens the port; false with `error` naming the port and the reason.
    bool open(QString& error);
    // Back on line after the link gave up (the window's On Line click).
    void goOnLineAgain();
    // The port's device went away (adapter unplugged) since it was opened.
    bool deviceGone() const { return port_.deviceGone(); }
    // Closes the port and opens it again; false with `error` as open() says.
    bool reopen(QString& error);
    // "the adapter on /dev/ttyUSB0 was removed"
    QString removedText() const;
    // The port follows a new line speed or stop-bit count.
    void setLine(int baud, int stopBits);

    ModbusLink& link() { return link_; }
    // For a search that opens and closes the port itself (MeterScan).
    SerialPort& port() { return port_; }
    Clock& clock() { return clock_; }
    EventPump& pump() { return pump_; }
    bool& isOnLine() { return onLine_; }
    std::uint16_t& address() { return address_; }
    QString portName() const { return device_; }

    // The exception code of the last exception reply since clearOutcome().
    std::optional<int> exceptionCode() const { return exception_; }
    bool gaveUp() const { return gaveUp_; }
    void clearOutcome();

    // What failed, in one line, and which failure it was: after a pass or
    // write that did not complete (a removed adapter, a refusal, or silence).
    QString failureText(const QString& what) const;
    LineFailure failure() const;

    // Another observer of the link (the traffic recorder); it hears everything this does.
    void setObserver(LinkObserver* observer) { also_ = observer; }

    void requestSent(const QByteArray& frame, int attempt, const ClockReading& at) override;
    void replyReceived(const QByteArray& reply, ReplyCheck check, const ClockReading& at) override;
    void attemptTimedOut(const QByteArray& partial, int attempt, const ClockReading& at) override;
    void gaveUp(const ClockReading& at) override;

  private:
    QtSerialPort port_;
    SteadyClock clock_;
    QtEventPump pump_;
    bool onLine_ = false;
    std::uint16_t address_;
    ModbusLink link_;
    QString device_;
    std::optional<int> exception_;
    bool gaveUp_ = false;
    LinkObserver* also_ = nullptr;
};

// The link's limits for --timeout and --retries: the wait in the link's
// 10 ms polls, the attempts, and whether an exception reply is final.
ModbusLink::Limits linkLimits(const LineArgs& line);

} // namespace kv

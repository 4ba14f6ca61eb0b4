/*
 * Owns the port and link of one line, and turns what the link reports into an outcome the caller
 * can ask for. The constructor settles the device and line settings, and open() then puts the
 * session on line. During requests the link's callbacks record an exception code or a give-up and
 * pass each event on to a second observer, if set. Call clearOutcome() before a pass or write, and
 * failure() or failureText() after one that did not complete.
 */
#include "ports/line_session.h"

#include "modbus/frames.h"
#include "modbus/port_names.h"
#include "ports/port_assignments.h"

#include <algorithm>

namespace kv {

ModbusLink::Limits linkLimits(const LineArgs& line) {
    ModbusLink::Limits limits;
    limits.attempts = line.attempts;
    // Whole polls only: with 10 ms polls, 2000 ms gives 200 and 2005 ms also gives 200. A time-out
    // shorter than one poll would divide to 0, so at least one poll is kept.
    limits.maxPolls = std::max(1, line.timeoutMs / int(ModbusLink::kPollWaitMs));
    limits.exceptionIsFinal = !line.retryExceptions;
    return limits;
}

LineSession::LineSession(const LineArgs& line)
    : address_(line.address), link_(port_, clock_, pump_, onLine_,
                                    ModbusLink::Hooks{{},
                                                      [this] {
                                                          // Giving up takes the session off line; open() or
                                                          // goOnLineAgain() raises the flag again.
                                                          onLine_ = false;
                                                          gaveUp_ = true;
                                                      }},
                                    linkLimits(line)),
      device_(line.device) {
    // A device path is opened as it is; a number the way the window opens it
    // (KV4870_COM<n>, then the port assignments saved by the window, then the
    // platform's default).
    if (line.device.isEmpty())
        port_.setChooser(makePortChooser({}));
    else
        port_.setChooser([device = line.device](int) {
            return PortChoice{device, PortSource::CommandLine};
        });
    port_.setCommPort(line.portNumber);
    // Needs the chooser set above. It resolves a bare port number to a device, so portName() has
    // an answer before the port is opened.
    device_ = port_.choiceFor(line.portNumber).device;
    port_.setSettings(lineSettingsText(line.baud, line.stopBits));
    link_.setObserver(this);
}

LineSession::~LineSession() {
    // Detached first, so the link cannot call back into this object while it is being torn down.
    link_.setObserver(nullptr);
    port_.setPortOpen(false);
}

bool LineSession::open(QString& error) {
    if (!port_.setPortOpen(true)) {
        // The first line is the reason; the window's second line tells how to
        // choose another device there.
        const QString reason = port_.openError().section(u'\n', 0, 0);
        // The choice is made anew at each opening, so the message takes its device from the
        // attempt that just failed, not from the constructor.
        const PortChoice& choice = port_.lastChoice();
        device_ = choice.device;
        if (choice.source == PortSource::CommandLine)
            error = QStringLiteral("port %1 cannot be opened: %2").arg(device_, reason);
        else
            error = QStringLiteral("port %1 (%2, %3) cannot be opened: %4")
                        .arg(QString::number(port_.commPort()), device_,
                             portSourceText(port_.commPort(), choice.source), reason);
        return false;
    }
    link_.resetPort();
    onLine_ = true;
    return true;
}

void LineSession::goOnLineAgain() {
    link_.resetPort();
    // This does not open a closed port: the session then stays off line.
    onLine_ = port_.portOpen();
}

bool LineSession::reopen(QString& error) {
    port_.setPortOpen(false);
    // Lowered before the attempt, because open() leaves the flag untouched when it fails.
    onLine_ = false;
    return open(error);
}

QString LineSession::removedText() const {
    return QStringLiteral("the adapter on %1 was removed").arg(device_);
}

void LineSession::setLine(int baud, int stopBits) {
    port_.setSettings(lineSettingsText(baud, stopBits));
}

void LineSession::clearOutcome() {
    // A later good reply does not erase a recorded code, so without this reset an old refusal
    // would be reported for a new silence.
    exception_.reset();
    gaveUp_ = false;
}

void LineSession::requestSent(const QByteArray& frame, int attempt, const ClockReading& at) {
    if (also_) also_->requestSent(frame, attempt, at);
}

void LineSession::replyReceived(const QByteArray& reply, ReplyCheck check, const ClockReading& at) {
    if (also_) also_->replyReceived(reply, check, at);
}

// An exception reply is shorter than the read reply the link waits for, so it arrives here as a
// timed-out attempt's partial bytes. A newer code replaces the old one; an attempt without a code
// leaves it.
void LineSession::attemptTimedOut(const QByteArray& partial, int attempt, const ClockReading& at) {
    // Only the meter asked can refuse; another's refusal is one more silence.
    if (const int code = exceptionReplyCode(partial, address_); code >= 0) exception_ = code;
    if (also_) also_->attemptTimedOut(partial, attempt, at);
}

void LineSession::gaveUp(const ClockReading& at) {
    if (also_) also_->gaveUp(at);
}

// The causes are tried from the most certain down: a removed device outweighs a refusal, and a
// refusal outweighs silence.
QString LineSession::failureText(const QString& what) const {
    if (deviceGone()) return what + QStringLiteral(": ") + removedText();
    if (exception_)
        return QStringLiteral("%1: the meter at address %2 refused it (exception code %3)")
            .arg(what)
            .arg(address_)
            .arg(*exception_);
    QString text = QStringLiteral("%1: no reply from the meter at address %2 on %3 (gave up after "
                                  "%4 attempts)")
                       .arg(what)
                       .arg(address_)
                       .arg(device_)
                       .arg(link_.limits().attempts);
    // Behind a gateway, what last went wrong with the connection says more.
    if (const TcpPort* net = port_.networkPort(); net && !net->lastError().isEmpty())
        text += QStringLiteral("; last connection problem: ") + net->lastError();
    return text;
}

// Keeps the order of failureText(), so kind and text agree. NoReply is the fallback even after a
// success, so ask only after a failure.
LineFailure LineSession::failure() const {
    if (deviceGone()) return LineFailure::Removed;
    return exception_ ? LineFailure::Refused : LineFailure::NoReply;
}

} // namespace kv

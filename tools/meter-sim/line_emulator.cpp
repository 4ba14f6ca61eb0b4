/*
 * Plays one or more meters on a pseudo terminal, a serial device or a TCP port, in one poll loop.
 * start() opens everything and must succeed before run(). Incoming bytes gather in rx_ until a
 * silence ends the frame; handleFrame() then gets an answer, applies the planned fault and queues
 * bursts in tx_, which pumpTx() writes out as their time comes. Deadlines are monotonic
 * nanoseconds, and the loop sleeps until the nearest one or until a descriptor is ready. Control
 * lines from post() and the FIFO pass through the same loop.
 */
#include "line_emulator.h"

#include "civil_time.h"
#include "line_timing.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace kv::sim {

namespace {
constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kUnpacedGapNs = kMs;
constexpr std::int64_t kReopenRetryNs = 1000 * kMs;
// Longer than any master waits for a reply: bytes unread for this long have
// nobody to read them.
constexpr std::int64_t kUnreadNs = 5000 * kMs;

// ns comes from the monotonic clock, which does not jump when the PC's clock is set; the second
// value is the wall clock, read at the call.
MeterInstant instantAt(std::int64_t ns) {
    return {ns / kMs, localNowSeconds()};
}
} // namespace

std::int64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

LineEmulator::LineEmulator(MeterModel& model, LineOptions options)
    : model_(model), options_(std::move(options)),
      server_(model, options_.network == Network::ModbusTcp ? MeterServer::Framing::ModbusTcp
                                                            : MeterServer::Framing::Rtu) {}

void LineEmulator::addMeter(MeterModel& model) {
    others_.emplace_back(&model, std::make_unique<MeterServer>(model));
}

LineEmulator::~LineEmulator() {
    closeTool();
    for (int fd : {cmdPipe_[0], cmdPipe_[1], controlFd_})
        if (fd >= 0) close(fd);
    // Only a FIFO that start() made is removed; one that was already there stays.
    if (controlCreated_) unlink(options_.control.c_str());
}

std::string LineEmulator::path() const {
    if (networked())
        return std::string(options_.network == Network::ModbusTcp ? "tcp://" : "rtu+tcp://") +
               options_.listen.host + ":" + std::to_string(boundPort_);
    return options_.device.empty() ? pty_.slavePath : options_.device;
}

bool LineEmulator::start(std::string& error) {
    // Read first, because openTool() sets up the line with these values. openTool() comes last,
    // since it announces the path and a tool may connect from then on.
    baud_ = model_.baud();
    stopBits_ = model_.stopBits();
    for (const std::string& line : options_.faultLines)
        if (!plan_.apply(line, error)) return false;
    if (!options_.wireLog.empty() && !log_.open(options_.wireLog)) {
        error = "cannot write the wire log " + options_.wireLog;
        return false;
    }
    // readLines() reads until nothing is left, so a blocking pipe would stall the whole loop
    // there.
    if (pipe2(cmdPipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = "pipe failed";
        return false;
    }
    if (!options_.control.empty()) {
        struct stat st {};
        if (stat(options_.control.c_str(), &st) != 0) {
            if (mkfifo(options_.control.c_str(), 0600) != 0) {
                error = "cannot make the control FIFO " + options_.control;
                return false;
            }
            controlCreated_ = true;
        }
        // Opened for writing as well, so the FIFO never reads as ended when a
        // writer closes it.
        controlFd_ = open(options_.control.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (controlFd_ < 0) {
            error = "cannot open the control FIFO " + options_.control;
            return false;
        }
    }
    return openTool(error);
}

bool LineEmulator::openNetwork(std::string& error) {
    TcpEndpoint at = options_.listen;
    if (boundPort_ != 0) at.port = boundPort_; // back after vanishing: the same port
    listenFd_ = listenTcp(at, boundPort_, error);
    return listenFd_ >= 0;
}

void LineEmulator::acceptTool(std::int64_t now) {
    const int fd = acceptTcp(listenFd_);
    if (fd < 0) return;
    // One master at a time, as on the bus behind the gateway: a new
    // connection takes the place of the last.
    if (connFd_ >= 0) dropConnection(now, "a new connection replaces the last", false);
    connFd_ = fd;
    lastActivityNs_ = now;
    log_.note(now, "connection accepted");
}

void LineEmulator::dropConnection(std::int64_t now, const std::string& why, bool reset) {
    if (connFd_ < 0) return;
    log_.note(now, why);
    if (reset)
        resetTcp(connFd_);
    else
        close(connFd_);
    connFd_ = -1;
    // Half a request or a queued reply belongs to the old connection and must not reach the next
    // one.
    rx_.clear();
    tx_.clear();
}

// Also runs after a vanish or a lost device. The path is announced each time, because a new pty
// can have another name.
bool LineEmulator::openTool(std::string& error) {
    if (networked()) {
        if (!openNetwork(error)) return false;
    } else if (!options_.device.empty()) {
        deviceFd_ = open(options_.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (deviceFd_ < 0 || !setRawLine(deviceFd_, baud_, stopBits_)) {
            // errno is read before closeTool(), whose own close() calls could change it.
            error = options_.device + ": " + std::strerror(errno);
            closeTool();
            return false;
        }
    } else {
        auto pty = openRawPty(baud_, stopBits_, error);
        if (!pty) return false;
        pty_ = *pty;
        if (!options_.link.empty() && !pointLink(options_.link, pty_.slavePath, error)) {
            closeTool();
            return false;
        }
    }
    if (options_.announce) {
        std::fprintf(options_.announce, "%s\n", path().c_str());
        std::fflush(options_.announce);
    }
    return true;
}

// The descriptors closed here become -1, so the destructor can call this again after run() has.
// rx_ and tx_ are left alone, which is why vanish() clears them itself.
void LineEmulator::closeTool() {
    if (connFd_ >= 0) close(connFd_);
    if (listenFd_ >= 0) close(listenFd_);
    connFd_ = listenFd_ = -1;
    if (pty_.master >= 0) removeLink(options_.link, pty_.slavePath);
    closePty(pty_);
    if (deviceFd_ >= 0) close(deviceFd_);
    deviceFd_ = -1;
}

std::int64_t LineEmulator::charNs() const {
    // A real device is paced by its UART; a gateway hands over whole frames.
    return options_.pacing && options_.device.empty() && !networked() ? charTimeNs(baud_, stopBits_)
                                                                      : 0;
}

// The silence that ends a frame. A real device needs the line's own gap even with pacing off,
// since its bytes come in pieces.
std::int64_t LineEmulator::gapNs() const {
    if (networked()) return kUnpacedGapNs;
    return options_.pacing || !options_.device.empty() ? frameGapNs(baud_, stopBits_)
                                                       : kUnpacedGapNs;
}

// True from the moment a reply is queued, so a tool that asks again while a late reply waits is
// not heard. Noise bursts do not count.
bool LineEmulator::meterBusy() const {
    return std::any_of(tx_.begin(), tx_.end(), [](const Burst& b) { return b.reply; });
}

// Only writes to the pipe; the line takes effect when run() reads it, and the newline is what
// readLines() cuts on.
void LineEmulator::post(const std::string& line) {
    const std::string text = line + "\n";
    if (write(cmdPipe_[1], text.data(), text.size()) < 0) {
        // The loop has ended; nothing is listening any more.
    }
}

void LineEmulator::run() {
    while (!quit_) {
        std::int64_t now = monotonicNs();
        if (reappearNs_ != 0 && now >= reappearNs_) {
            std::string error;
            reappearNs_ = 0;
            if (openTool(error))
                log_.note(now, "device back: " + path());
            else {
                log_.note(now, "device still away: " + error);
                reappearNs_ = now + kReopenRetryNs;
            }
        }
        // The loop looks for no end mark in the bytes; silence ends the frame. With a 1 ms gap,
        // bytes ending at 10 ms are handled from 11 ms. This precedes pumpTx() so that a reply
        // already due goes out in the same turn.
        if (!rx_.empty() && now >= rxEndNs_ + gapNs()) handleFrame(now);
        pumpTx(now);
        const bool idleWatch =
            options_.idleCloseMs > 0 && connFd_ >= 0 && rx_.empty() && tx_.empty();
        const std::int64_t idleEnd = lastActivityNs_ + options_.idleCloseMs * kMs;
        if (idleWatch && now >= idleEnd) {
            // What gateways do to a master that has gone quiet.
            dropConnection(
                now, "idle for " + std::to_string(options_.idleCloseMs) + " ms: connection closed",
                false);
        }

        std::int64_t next = LLONG_MAX;
        if (reappearNs_ != 0) next = reappearNs_;
        if (idleWatch && connFd_ >= 0) next = std::min(next, idleEnd);
        if (!rx_.empty()) next = std::min(next, rxEndNs_ + gapNs());
        if (!tx_.empty()) next = std::min(next, nextTxNs(now));

        // One slot for each of the five descriptors below; another source needs a larger array.
        // listenFd_ goes last, so the old connection is read before acceptTool() replaces it.
        pollfd fds[5];
        int n = 0;
        const int tool = toolFd();
        for (int fd : {tool, cmdPipe_[0], controlFd_, options_.stopFd, listenFd_})
            if (fd >= 0) fds[n++] = {fd, POLLIN, 0};
        timespec wait{};
        timespec* timeout = nullptr;
        if (next != LLONG_MAX) {
            // A deadline already passed becomes a zero wait; ppoll refuses a negative one, and
            // that would end the loop.
            const std::int64_t d = std::max<std::int64_t>(next - now, 0);
            wait = {static_cast<time_t>(d / 1'000'000'000), static_cast<long>(d % 1'000'000'000)};
            timeout = &wait;
        }
        if (ppoll(fds, static_cast<nfds_t>(n), timeout, nullptr) < 0 && errno != EINTR) break;
        for (int i = 0; i < n; ++i) {
            // Hang-ups and errors go to the same handlers, whose read() finds out what happened.
            // The last branch is the one for stopFd.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            if (fds[i].fd == tool)
                readTool(monotonicNs());
            else if (fds[i].fd == listenFd_)
                acceptTool(monotonicNs());
            else if (fds[i].fd == cmdPipe_[0])
                readLines(cmdPipe_[0], cmdBuffer_);
            else if (fds[i].fd == controlFd_)
                readLines(controlFd_, controlBuffer_);
            else
                quit_ = true;
        }
    }
    closeTool();
}

// An unfinished line stays in buffer for the next call, so "fault la" followed by "te 500" and a
// newline is one command. Blank lines are skipped, as apply() would refuse them.
void LineEmulator::readLines(int fd, std::string& buffer) {
    char buf[512];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
        buffer.append(buf, static_cast<std::size_t>(n));
    for (std::size_t eol; (eol = buffer.find('\n')) != std::string::npos;) {
        std::string line = buffer.substr(0, eol);
        buffer.erase(0, eol + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") != std::string::npos) handleControl(line);
    }
}

void LineEmulator::handleControl(const std::string& line) {
    const std::int64_t now = monotonicNs();
    if (line == "quit") {
        quit_ = true;
        return;
    }
    std::string error;
    if (plan_.apply(line, error)) {
        log_.note(now, "control: " + line);
    } else {
        log_.note(now, "control refused: " + error);
        std::fprintf(stderr, "kv4870-meter-sim: %s\n", error.c_str());
    }
}

void LineEmulator::readTool(std::int64_t now) {
    std::uint8_t buf[4096];
    Bytes got;
    for (;;) {
        const ssize_t n = read(toolFd(), buf, sizeof buf);
        if (n > 0) {
            got.insert(got.end(), buf, buf + n);
            continue;
        }
        if (networked() && (n == 0 || (errno != EAGAIN && errno != EINTR))) {
            dropConnection(now, "connection closed by the tool", false);
            return;
        }
        if (n < 0 && errno == EIO && !options_.device.empty()) {
            // The adapter went away; look for it again now and then.
            log_.note(now, "device lost: " + options_.device);
            closeTool();
            reappearNs_ = now + kReopenRetryNs;
        }
        break;
    }
    if (got.empty()) return;
    lastActivityNs_ = now;
    if (meterBusy()) {
        // Half duplex: while the meter answers it does not listen.
        log_.frame(now, "rx", got);
        log_.note(now, "meter busy, not heard");
        return;
    }
    // Chunks queue up behind each other on the simulated wire: at 1 ms a byte, 8 bytes at 0 ms end
    // at 8 ms, and 2 more arriving at 3 ms move the end to 10 ms.
    if (rx_.empty()) rxStartNs_ = now;
    // On a pty the frame arrives at once; on a wire it takes its bytes' time.
    rxEndNs_ = std::max(now, rx_.empty() ? now : rxEndNs_) +
               static_cast<std::int64_t>(got.size()) * charNs();
    rx_.insert(rx_.end(), got.begin(), got.end());
}

void LineEmulator::handleFrame(std::int64_t now) {
    const Bytes frame = std::move(rx_);
    rx_.clear();
    log_.frame(rxStartNs_, "rx", frame);

    // On a real line a wrong speed garbles the frame; on a pty it would arrive intact, so the
    // settings are compared instead. When portSettings() gives nothing, the frame is taken.
    if (options_.checkPortSettings && options_.device.empty() && !networked()) {
        const auto port = portSettings(pty_.master);
        if (port && (port->baud != baud_ || port->parity)) {
            log_.note(now, "the tool's port is at " + std::to_string(port->baud) + " baud" +
                               (port->parity ? " with parity" : "") + ", the meter at " +
                               std::to_string(baud_) + ": not understood");
            return;
        }
    }
    MeterServer* server = &server_;
    MeterModel* model = &model_;
    MeterServer::Received got = server_.receive(frame);
    // The other meters of the line, in turn, when the first is not addressed.
    for (std::size_t i = 0; !got.forUs && i < others_.size(); ++i) {
        got = others_[i].second->receive(frame);
        if (got.forUs) {
            model = others_[i].first;
            server = others_[i].second.get();
        }
    }
    if (!got.forUs) {
        log_.note(now, "not for this meter (address " + std::to_string(model_.address()) + ")");
        return;
    }
    if (!got.error.empty()) {
        log_.note(now, "not taken: " + got.error);
        return;
    }
    model->advanceTo(instantAt(now));
    // Taken only now, so frames for other addresses or with errors do not count towards every N or
    // use up a once.
    const Fault fault = plan_.next();
    if (fault.kind != FaultKind::None) log_.note(now, "fault " + faultText(fault));

    Bytes reply;
    // Silence and vanish leave before answer() is called. Exception and foreign have the server
    // build the special reply; corrupt, truncate and reset start from a normal answer and damage
    // it afterwards.
    switch (fault.kind) {
    case FaultKind::Silence:
        return;
    case FaultKind::Vanish:
        vanish(now, fault.arg);
        return;
    case FaultKind::Exception:
        reply = server->answer(got.request, MeterServer::Shape::Exception,
                               static_cast<std::uint8_t>(fault.arg));
        break;
    case FaultKind::Foreign:
        reply = server->answer(got.request, MeterServer::Shape::ForeignAddress,
                               foreignAddress(got.request[0]));
        break;
    default:
        reply = server->answer(got.request);
        break;
    }
    if (fault.kind == FaultKind::Corrupt) reply = corruptReply(std::move(reply));
    if (fault.kind == FaultKind::Truncate || fault.kind == FaultKind::Reset)
        reply = truncateReply(std::move(reply));

    if (reply.empty()) {
        applyLineSettings(now); // a broadcast: nothing to wait for
        return;
    }
    const std::int64_t late = fault.kind == FaultKind::Late ? fault.arg * kMs : 0;
    const std::int64_t delay = networked() ? options_.gatewayDelayMs * kMs : 0;
    // The reply waits for the turnaround after the last byte, but never starts in the past.
    // Without a gateway delay, a request ending at 20 ms, seen at 21 ms with a turnaround of 5 ms,
    // is answered at 25 ms; late 2100 makes that 2125 ms.
    const std::int64_t start = std::max(now, rxEndNs_ + options_.turnaroundMs * kMs) + late + delay;
    const std::int64_t end = start + static_cast<std::int64_t>(reply.size()) * charNs();
    Burst burst{start, std::move(reply), true};
    // Without a network there is no connection to reset, so this fault is then just half a reply.
    burst.resetAfter = fault.kind == FaultKind::Reset && networked();
    tx_.push_back(std::move(burst));
    // Starts two gaps after the reply ends, so that the noise stands apart from it.
    if (fault.kind == FaultKind::Noise) tx_.push_back({end + 2 * gapNs(), plan_.noise(), false});
}

std::int64_t LineEmulator::nextTxNs(std::int64_t now) const {
    const Burst& b = tx_.front();
    if (now < b.startNs) return b.startNs;
    return byteDoneNs(b.startNs, charNs(), b.sent);
}

void LineEmulator::pumpTx(std::int64_t now) {
    while (!tx_.empty()) {
        Burst& b = tx_.front();
        if (now < b.startNs) return;
        if (!b.logged) {
            if (!b.note.empty()) log_.note(b.startNs, b.note);
            log_.frame(b.startNs, "tx", b.bytes);
            b.logged = true;
        }
        // due is the total by now, not the increase. sent then follows it whatever write()
        // returns, so a burst ends on time even when nobody reads.
        const std::size_t due = bytesOnWire(b.startNs, charNs(), b.bytes.size(), now);
        if (due > b.sent && toolFd() >= 0) {
            // A full buffer (nobody reading) loses bytes, as an unheard line would.
            if (write(toolFd(), b.bytes.data() + b.sent, due - b.sent) < 0 && errno != EAGAIN)
                log_.note(now, std::string("write: ") + std::strerror(errno));
        }
        b.sent = due;
        if (b.sent < b.bytes.size()) return;
        // Copied out because pop_front() destroys b. dropConnection() clears tx_ as well, hence
        // the return straight after it.
        const bool reply = b.reply;
        lastActivityNs_ = now;
        if (b.resetAfter) {
            dropConnection(now, "connection reset in the middle of the reply", true);
            return;
        }
        tx_.pop_front();
        staleCheckNs_ = now + kUnreadNs;
        // Only after the last byte, so the reply to a request that changes the speed still goes
        // out at the old one.
        if (reply) applyLineSettings(now);
    }
}

void LineEmulator::applyLineSettings(std::int64_t now) {
    if (model_.baud() == baud_ && model_.stopBits() == stopBits_) return;
    baud_ = model_.baud();
    stopBits_ = model_.stopBits();
    log_.note(now, "line now " + std::to_string(baud_) + " baud, " + std::to_string(stopBits_) +
                       " stop bit" + (stopBits_ == 2 ? "s" : ""));
    if (deviceFd_ >= 0) {
        // Waits until the last bytes have left, or they would be sent at the new speed.
        tcdrain(deviceFd_);
        setRawLine(deviceFd_, baud_, stopBits_);
    }
}

void LineEmulator::dropUnreadInput(std::int64_t now) {
    // The pty keeps what it was sent while no tool has it open, because the
    // meter holds a slave descriptor itself; a closed serial port would have
    // lost those bytes, so the next tool to open it must not see them.
    staleCheckNs_ = 0;
    int unread = 0;
    if (pty_.slave >= 0 && ioctl(pty_.slave, FIONREAD, &unread) == 0 && unread > 0) {
        tcflush(pty_.slave, TCIFLUSH);
        log_.note(now, std::to_string(unread) + " bytes unread for 5 s dropped");
    }
}

void LineEmulator::vanish(std::int64_t now, int ms) {
    log_.note(now, "device vanishes for " + std::to_string(ms) + " ms");
    closeTool();
    rx_.clear();
    tx_.clear();
    // At least 1 ms, since parseFault() accepts vanish 0. run() opens the tool again once this
    // time has passed, and retries each second if that fails.
    reappearNs_ = now + std::max<std::int64_t>(ms, 1) * kMs;
}

} // namespace kv::sim

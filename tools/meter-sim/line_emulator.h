#pragma once

#include "faults.h"
#include "meter_model.h"
#include "meter_server.h"
#include "pty_port.h"
#include "tcp_listener.h"
#include "wire_log.h"

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kv::sim {

// A meter behind an Ethernet gateway instead of on a serial line.
enum class Network { None, ModbusTcp, RtuOverTcp };

struct LineOptions {
    Network network = Network::None;
    TcpEndpoint listen;     // where a network meter listens
    int idleCloseMs = 0;    // the gateway closes a connection idle this long (0: never)
    int gatewayDelayMs = 0; // added before every reply on a network
    std::string link;       // a symbolic link to the pseudo-terminal's slave
    std::string device;     // answer on this serial device instead of a pseudo-terminal
    int turnaroundMs = 5;
    bool pacing = true;
    bool checkPortSettings = true; // frames from a port at another speed are not understood
    std::string wireLog;
    std::string control;                 // FIFO of control lines
    std::vector<std::string> faultLines; // control lines applied at start
    int stopFd = -1;                     // readable: stop (a signalfd)
    std::FILE* announce = stdout;        // gets the slave path, one line each time it appears
};

// The line between the tool and the meter. It holds the tool's end (a
// pseudo-terminal master or a serial device), delimits the tool's frames by
// line silence, hands them to the meter, and puts the replies on the line
// byte by byte at the meter's baud rate after the turnaround delay, shaped by
// the fault plan. One thread, one poll loop.
class LineEmulator {
  public:
    LineEmulator(MeterModel& model, LineOptions options);
    ~LineEmulator();
    LineEmulator(const LineEmulator&) = delete;
    LineEmulator& operator=(const LineEmulator&) = delete;

    // Another meter on the same line, answering at its own address (the
    // line's speed follows the first meter). `model` outlives the emulator.
    void addMeter(MeterModel& model);

    bool start(std::string& error);
    // Serves the line until "quit" or the stop descriptor.
    void run();
    // A control line from another thread ("fault corrupt", "once", "quit", ...).
    void post(const std::string& line);
    // The path the tool opens: the pty slave or the device.
    std::string path() const;

  private:
    struct Burst {
        std::int64_t startNs = 0;
        Bytes bytes;
        bool reply = false;    // the meter is busy until it has left the line
        std::string note = {}; // logged when the burst starts
        std::size_t sent = 0;
        bool logged = false;
        bool resetAfter = false; // the connection is reset once the burst is out
    };

    bool openTool(std::string& error);
    void closeTool();
    void readTool(std::int64_t now);
    void handleFrame(std::int64_t now);
    void pumpTx(std::int64_t now);
    std::int64_t nextTxNs(std::int64_t now) const;
    void vanish(std::int64_t now, int ms);
    void applyLineSettings(std::int64_t now);
    void dropUnreadInput(std::int64_t now);
    void readLines(int fd, std::string& buffer);
    void handleControl(const std::string& line);
    bool meterBusy() const;
    std::int64_t charNs() const;
    std::int64_t gapNs() const;
    int toolFd() const {
        if (networked()) return connFd_;
        return options_.device.empty() ? pty_.master : deviceFd_;
    }
    bool networked() const { return options_.network != Network::None; }
    bool openNetwork(std::string& error);
    void acceptTool(std::int64_t now);
    void dropConnection(std::int64_t now, const std::string& why, bool reset);

    MeterModel& model_;
    LineOptions options_;
    MeterServer server_;
    std::vector<std::pair<MeterModel*, std::unique_ptr<MeterServer>>> others_;
    FaultPlan plan_;
    WireLog log_;
    Pty pty_;
    int deviceFd_ = -1;
    int listenFd_ = -1;
    int connFd_ = -1;
    int boundPort_ = 0;
    std::int64_t lastActivityNs_ = 0;
    int baud_ = 19200;
    int stopBits_ = 1;
    Bytes rx_;
    std::int64_t rxStartNs_ = 0;
    std::int64_t rxEndNs_ = 0;
    std::deque<Burst> tx_;
    std::int64_t reappearNs_ = 0; // while the device has vanished
    std::int64_t staleCheckNs_ = 0;
    int cmdPipe_[2] = {-1, -1};
    int controlFd_ = -1;
    bool controlCreated_ = false;
    std::string cmdBuffer_, controlBuffer_;
    bool quit_ = false;
};

std::int64_t monotonicNs();

} // namespace kv::sim

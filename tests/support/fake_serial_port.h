#pragma once

#include "modbus/serial_port.h"
#include "modbus/timing.h"

#include <QByteArray>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace kvtest {

// A clock the test owns; it only moves when the pump (or the test) moves it.
class VirtualClock final : public kv::Clock {
  public:
    explicit VirtualClock(std::uint32_t start = 1000) : now(start) {}
    std::uint32_t nowMs() override { return now; }
    void advance(std::uint32_t ms) { now += ms; }
    std::uint32_t now;
};

// Each call advances the virtual clock by the whole allowed sleep (at least
// 1 ms), runs Qt's posted events without waiting, then calls `onPump` so a
// test can act in the middle of a transaction's wait.
class VirtualPump final : public kv::EventPump {
  public:
    explicit VirtualPump(VirtualClock& clock) : clock_(clock) {}
    void runPending(std::uint32_t maxSleepMs) override;
    std::function<void()> onPump;
    // When set, a sleep ends early at the virtual time it returns, as a port's
    // arrival signal would end it.
    std::function<std::optional<std::uint32_t>()> wakeAt;
    // Called when a sleep ended at the time wakeAt gave.
    std::function<void()> woken;
    bool processQtEvents = true;
    int calls = 0;

  private:
    VirtualClock& clock_;
};

// A scripted serial port. Every frame written is recorded with the virtual
// time; the responder returns the reply as chunks, each due some time after the
// request, so a reply can come in pieces, late, corrupted or not at all.
class FakeSerialPort final : public kv::SerialPort {
  public:
    struct Chunk {
        std::uint32_t afterMs;
        QByteArray bytes;
    };
    struct Sent {
        std::uint32_t atMs;
        QByteArray frame;
    };
    using Responder = std::function<std::vector<Chunk>(const QByteArray& request)>;

    explicit FakeSerialPort(kv::Clock& clock) : clock_(clock) {}

    void setCommPort(int n) override {
        commPort_ = n;
        commPorts.push_back(n);
    }
    int commPort() const override { return commPort_; }
    void setSettings(const QString& s) override {
        settings_ = s;
        settingsWritten << s;
    }
    QString settings() const override { return settings_; }
    bool setPortOpen(bool open) override;
    bool portOpen() const override { return open_; }
    QString openError() const override { return failOpen ? failReason : QString(); }
    void setInputLen(int) override {}
    int inBufferCount() override;
    void clearInBuffer() override;
    QByteArray input() override;
    void output(const QByteArray& bytes) override;
    std::uint32_t lineTimeUs(int bytes) const override {
        return bytes > 0 ? static_cast<std::uint32_t>(bytes) * byteUs : 0;
    }
    bool signalNextArrival() override;

    // When the arrival signal asked for by signalNextArrival() is due; none
    // while none is asked for or nothing more will come.
    std::optional<std::uint32_t> signalDue() const;
    // The signal asked for has woken a sleep: it is used up.
    void arrivalSignalled();

    // Adds bytes that are already waiting (stale input).
    void inject(const QByteArray& bytes, std::uint32_t afterMs = 0);

    Responder responder;
    std::vector<Sent> sent;
    QStringList settingsWritten;
    std::vector<int> commPorts;
    int inputCalls = 0;
    int opens = 0;
    // As a real line: the time a byte takes (0: unknown), and whether an
    // arrival can wake the pump.
    std::uint32_t byteUs = 0;
    bool signalsArrival = false;
    bool failOpen = false;
    QString failReason = QStringLiteral("/dev/ttyS2: no such device.");

  private:
    struct Pending {
        std::uint32_t dueMs;
        QByteArray bytes;
    };
    void deliverDue();

    kv::Clock& clock_;
    int commPort_ = 1;
    QString settings_;
    bool open_ = false;
    QByteArray rx_;
    std::deque<Pending> pending_;
    bool arrivalAsked_ = false;
};

// The common ground of a link test: a virtual clock, its pump and a scripted
// port (already open), and the on-line flag and slave address a link reads.
struct LineRig {
    VirtualClock clock;
    VirtualPump pump{clock};
    FakeSerialPort port{clock};
    bool isOnLine = true;
    std::uint16_t address = 15;
    LineRig() {
        port.setPortOpen(true);
        pump.wakeAt = [this] { return port.signalDue(); };
        pump.woken = [this] { port.arrivalSignalled(); };
    }
};

// Helpers for scripted meters.
QByteArray withCrc(QByteArray body);
QByteArray hex(const char* text); // "01 03 00 00" -> bytes
// A good read reply to `request` carrying `data` (must be 2N bytes).
QByteArray readReply(const QByteArray& request, const QByteArray& data);
// The echo reply of a write request.
QByteArray writeReply(const QByteArray& request);

} // namespace kvtest

#pragma once

#include "modbus/crc.h"
#include "modbus/link_observer.h"
#include "modbus/serial_port.h"
#include "modbus/timing.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace kv {

// The master side of the RTU line: one request/reply transaction at a time,
// with the waits that keep the window's events running meanwhile.
class ModbusLink {
  public:
    struct Hooks {
        // Writes a status text into the window's status line.
        std::function<void(const QString&)> status;
        // The give-up action after the fifth failed attempt (the On Line click).
        std::function<void()> giveUp;
    };

    static constexpr int kAttempts = 5;
    static constexpr std::uint32_t kSilenceMs = 12;
    static constexpr std::uint32_t kPollWaitMs = 10;
    static constexpr int kMaxPolls = 200;
    // USB serial adapters may hold received bytes up to 16 ms (their latency
    // timer) before passing them on.
    static constexpr std::int64_t kAdapterHoldUs = 16000;

    // How long a transaction keeps trying. The defaults are the window's:
    // five attempts, each given up after 200 waits of 10 ms.
    struct Limits {
        int attempts = kAttempts;
        int maxPolls = kMaxPolls;
        // When not 0 an attempt's time follows the line instead of the polls:
        // the request's bytes at the line's rate, then this allowance for the
        // meter to turn round, then, once the reply's first byte has come, the
        // rest of its bytes (and what an adapter may hold back).
        std::uint32_t responseAllowanceUs = 0;
        // An exception reply ends the transaction at once, without the
        // attempts left (the console's choice; the window tries again).
        bool exceptionIsFinal = false;
    };

    ModbusLink(SerialPort& port, Clock& clock, EventPump& pump, const bool& isOnLine, Hooks hooks);
    ModbusLink(SerialPort& port, Clock& clock, EventPump& pump, const bool& isOnLine, Hooks hooks,
               Limits limits);

    // Reads `quantity` registers: their 2 × quantity data bytes (wire order)
    // from the good reply, or nothing when the read failed, was skipped (off
    // line) or was abandoned. `address` is read again before every attempt
    // and every reply test.
    std::optional<QByteArray> Modbus_Read(const std::uint16_t& address, std::uint8_t functionCode,
                                          std::uint16_t start, std::uint16_t quantity);
    // Writes registers with function code 16; values are sent as 16-bit patterns.
    void Modbus_Write(const std::uint16_t& address, std::uint16_t start, std::uint16_t quantity,
                      std::span<const std::uint16_t> values);
    // Writes raw data bytes (wire order) with function code 16; byteCount is even.
    void Modbus_Write_Bytes(const std::uint16_t& address, std::uint16_t start,
                            std::uint16_t byteCount, std::span<const std::uint8_t> bytes);

    // Returns once more than `ms` have passed since now, running the window's
    // events meanwhile; early once `flag` is false (see waitSince).
    void Wait_ms(std::uint32_t ms, const bool& flag);

    // Sets the port to hand over every waiting byte at once, throws away what
    // it received and starts the running CRC afresh: after the port was
    // opened, and after it was closed.
    void resetPort();

    // The outcome of the last transaction, shared with the callers as the
    // window's members were.
    bool Comm_Busy = false;
    bool Comm_OK = true;

    // The last request built (readdressed when the address changed).
    const QByteArray& lastRequest() const { return Tx_Buffer; }
    // The clock's milliseconds when reply bytes were last read; 0 before any.
    std::uint32_t lastRxTime() const { return Last_Rx_Time; }

    SerialPort& port() { return port_; }
    Clock& clock() { return clock_; }
    // Reports every frame and outcome to `observer` (none: nullptr).
    void setObserver(LinkObserver* observer) { observer_ = observer; }
    LinkObserver* observer() const { return observer_; }
    const Limits& limits() const { return limits_; }
    // The exception code the meter answered the last transaction with (the
    // latest of its attempts), or -1 when it sent none.
    int exceptionCode() const { return exceptionCode_; }
    // The status text of a give-up after the last attempt.
    static const QString& giveUpText();

  private:
    // How one attempt ended.
    enum class Outcome {
        Success,    // a whole reply from `address` with a good CRC is in `reply`
        Failed,     // time-out, short reply, wrong address or CRC: try again
        Abandoned,  // another transaction ran inside a wait and cleared Comm_Busy
        PortClosed, // the port was closed under the attempt: nothing more can go out
        Refused,    // an exception reply, with Limits::exceptionIsFinal
    };
    // Runs up to Limits::attempts attempts of the request in Tx_Buffer.
    // Returns true with the reply in `reply` after the first success. Returns
    // false when the port closed (Comm_Busy cleared, Comm_OK left as it was),
    // when the transaction was abandoned (both left to the one that took over),
    // or after the last failed attempt: then the give-up text goes to the
    // status hook, Comm_OK and Comm_Busy are cleared and the give-up hook runs.
    // `refreshAddress`: re-address the request before each attempt when
    // `address` changed meanwhile (reads follow the window's address box).
    bool runAttempts(const std::uint16_t& address, bool refreshAddress, QByteArray& reply);
    // One attempt: waits for the line's silence since the last reply, drops
    // stale input, sends Tx_Buffer, then waits for Rx_Length bytes (by polls,
    // or by the line's time when Limits::responseAllowanceUs is set). Reports
    // the request and a time-out to the observer; a reply is reported by
    // takeReply. Runs the window's events while it waits.
    Outcome attempt(const std::uint16_t& address, int attemptNo, QByteArray& reply);
    // The rest of an attempt whose time follows the line (Limits::responseAllowanceUs).
    // Failed once the deadline passed or the tool went off line.
    Outcome awaitLineTimed(const std::uint16_t& address, int attemptNo, QByteArray& reply);
    // Takes all waiting input as the reply, stamps Last_Rx_Time and checks it:
    // Success only for the expected length from `address` with a good CRC; an
    // address or CRC error also writes its status text.
    Outcome takeReply(const std::uint16_t& address, int attemptNo, QByteArray& reply);
    // Returns once more than `ms` have passed since `start`, running the
    // window's events meanwhile (sleeping until the next event or the end,
    // never spinning). Once `flag` is false the events run once more without
    // sleeping and the wait ends early.
    void waitSince(const ClockReading& start, std::uint32_t ms, const bool& flag);
    // Microseconds until more than `ms` have passed since `start`; 0 once they have.
    std::uint32_t remainingUs(const ClockReading& start, std::uint32_t ms);
    // The full reading behind a millisecond count the link took itself.
    ClockReading readingAt(std::uint32_t ms) const;
    // The time one of the waits between looks takes, in µs.
    std::int64_t pollPeriodUs();
    // More than `limitUs` have passed since the request went out.
    bool lookedLate(std::int64_t limitUs);
    // Ends the attempt as timed out, handing what came to the observer;
    // `late`: the whole reply was there, but seen past the attempt's time.
    Outcome timedOut(const std::uint16_t& address, int attemptNo, bool late);
    // The waits between looks at the input: runs at least one and at most
    // `maxWaits` of them and returns how many have passed. `have`: the bytes
    // the look before them found.
    int pollWaits(int maxWaits, bool rightAfterSending, int have);
    // With `have` bytes after `done` waits (`elapsed` µs): the wait after
    // which a look may first find the whole reply.
    int nextUsefulLook(int have, int done, std::int64_t elapsed, std::int64_t periodUs,
                       int maxWaits, bool rightAfterSending);

    SerialPort& port_;
    Clock& clock_;
    EventPump& pump_;
    const bool& isOnLine_;
    Hooks hooks_;
    Limits limits_;
    LinkObserver* observer_ = nullptr;
    QByteArray Tx_Buffer;
    int Rx_Length = 0;
    std::uint32_t Last_Rx_Time = 0;
    Crc crc;
    int exceptionCode_ = -1;
    ClockReading lastRx_; // the reading behind Last_Rx_Time
    ClockReading sentAt_; // when the current request was written
    QByteArray held_;     // the reply's first bytes, taken to look for an exception reply
};

} // namespace kv

#pragma once

#include <QString>
#include <cstdint>

namespace kv {

// Where the meter is: the port and its line settings, and the slave address;
// with the wait and the attempts of each request. The console fills it from
// its options, the logger from its config.
struct LineArgs {
    QString device; // a device path; empty when `portNumber` names the port
    int portNumber = 3;
    int baud = 19200;
    int stopBits = 1;
    std::uint16_t address = 15;
    int timeoutMs = 2000; // an attempt's wait for the reply (the window's 200 waits of 10 ms)
    int attempts = 5;     // requests sent before giving up (the window's 5)
    bool retryExceptions = false; // an exception reply is tried again too
    bool operator==(const LineArgs&) const = default;
};

} // namespace kv

#pragma once

#include <QString>
#include <cstdint>

namespace kv {

// How frames travel to a meter behind an Ethernet gateway.
enum class NetworkFraming {
    ModbusTcp,  // tcp://HOST:PORT: MBAP header, no CRC
    RtuOverTcp, // rtu+tcp://HOST:PORT: the RTU frame with its CRC, passed through
};

struct NetworkAddress {
    NetworkFraming framing = NetworkFraming::ModbusTcp;
    QString host;
    std::uint16_t port = 502;
    bool operator==(const NetworkAddress&) const = default;
};

// What a device name turned out to be.
struct DeviceNameParse {
    enum class Kind { Serial, Network, Invalid };
    Kind kind = Kind::Serial;
    NetworkAddress address; // Network only
    QString error;          // Invalid only: what is wrong, in words a technician acts on
};

// "tcp://10.0.0.7:502", "tcp://gw.local" (port 502), "rtu+tcp://[::1]:4001";
// anything without one of these schemes is a serial device name. Schemes are
// case-insensitive, the port is required for rtu+tcp (no common default).
DeviceNameParse parseDeviceName(const QString& name);
// The canonical text: "tcp://10.0.0.7:502", IPv6 hosts in brackets.
QString networkAddressText(const NetworkAddress& address);
// True when `name` uses a network scheme (valid or not).
bool isNetworkDeviceName(const QString& name);

} // namespace kv

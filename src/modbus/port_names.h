#pragma once

#include <QString>
#include <functional>

namespace kv {

// The device a port number opens. On Windows "COMn". Elsewhere the device named
// by KV4870_COM<n> when that is set (any path: a USB adapter, a by-id link, a
// pseudo-terminal), otherwise /dev/ttyS<n-1>.
QString portDeviceName(int n, const std::function<QString(const QString&)>& env);
QString portDeviceName(int n); // from the process environment

// A line setting parsed from "19200,n,8,1". `complete` is false while the
// stop-bit field (or any other) is missing or not understood.
struct LineSettings {
    int baud = 19200;
    char parity = 'n';
    int dataBits = 8;
    int stopBits = 1;
    bool complete = false;
};
LineSettings parseLineSettings(const QString& text);

} // namespace kv

#pragma once

#include <QString>
#include <cstdint>
#include <functional>

namespace kv {

// Where the device behind a port number came from, strongest first.
enum class PortSource { CommandLine, Environment, Assignment, PlatformDefault };
enum class PortPlatform { Unix, Windows };
PortPlatform hostPortPlatform();

// The device a port number opens and why that one.
struct PortChoice {
    QString device;
    PortSource source = PortSource::PlatformDefault;
    bool operator==(const PortChoice&) const = default;
};

// What may name the device of one port number; empty: not given.
struct PortChoiceInputs {
    QString commandLine; // --port n=DEVICE
    QString environment; // KV4870_COM<n>
    QString assignment;  // the saved assignment (a stable device name)
    PortPlatform platform = hostPortPlatform();
};

// The first of command line, environment and saved assignment that names a
// device (blanks do not), otherwise the platform's own name for port n:
// /dev/ttyS<n-1>, or COMn on Windows.
PortChoice choosePort(int n, const PortChoiceInputs& inputs);
QString portDefaultDevice(int n, PortPlatform platform);
QString portEnvironmentName(int n); // "KV4870_COM<n>"
// "from KV4870_COM3", "the default for port 3" ...
QString portSourceText(int n, PortSource source);
// For an error box: the device port n tried, where it came from, and how to
// choose another.
QString portChoiceHelp(int n, const PortChoice& choice);

// Decides the device of each port number when it is opened.
using PortChooser = std::function<PortChoice(int n)>;

// The device a port number opens from the environment alone (no command line,
// no saved assignment).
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
// The settings string of a line with no parity and 8 data bits: "19200,n,8,1".
// From the window's lists, whose stop-bit text is empty while they are being
// filled ("19200,n,8,", kept until it is complete).
QString lineSettingsText(const QString& baud, const QString& stopBits);
QString lineSettingsText(int baud, int stopBits);
// The least time `bytes` bytes take on a line with settings `s`, in
// microseconds; 0 when the settings are incomplete.
std::uint32_t lineTimeUs(const LineSettings& s, int bytes);

} // namespace kv

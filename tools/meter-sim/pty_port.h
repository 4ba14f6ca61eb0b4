#pragma once

#include <optional>
#include <string>

namespace kv::sim {

// A pseudo-terminal in raw mode. The tool opens the slave; the meter holds
// the master and keeps a slave descriptor of its own open, so the master never
// sees a hang-up while no tool is connected.
struct Pty {
    int master = -1;
    int slave = -1;
    std::string slavePath;
};

std::optional<Pty> openRawPty(int baud, int stopBits, std::string& error);
void closePty(Pty& pty);

// Sets raw 8-bit, no parity, the given speed and stop bits on a terminal.
bool setRawLine(int fd, int baud, int stopBits);

// What the other end has set on the terminal: speed in baud (0 if unknown)
// and whether parity is on. On a pty master these are the slave's settings.
struct PortSettings {
    int baud = 0;
    bool parity = false;
};
std::optional<PortSettings> portSettings(int fd);

// Points `link` at `target`, replacing an earlier symbolic link in one step.
// Refuses to replace anything that is not a symbolic link.
bool pointLink(const std::string& link, const std::string& target, std::string& error);
// Removes `link` if it still points at `target`.
void removeLink(const std::string& link, const std::string& target);

} // namespace kv::sim

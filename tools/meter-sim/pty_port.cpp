/*
 * Creates a pseudo-terminal pair in raw mode, sets and reads line settings, and keeps a symbolic
 * link to the slave's path. openRawPty opens the master, unlocks and opens the slave, then calls
 * setRawLine on it; on failure it hands the half-open pair to closePty. Error texts are built
 * before any clean-up call, because close and unlink may change errno.
 */
#include "pty_port.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace kv::sim {

namespace {
// B0 marks a speed outside the table; baudOf relies on it to get 0 for such a code.
speed_t speedCode(int baud) {
    switch (baud) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B0;
    }
}

int baudOf(speed_t s) {
    for (int b : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200})
        if (speedCode(b) == s) return b;
    return 0;
}

// readlink writes no terminator, so the length comes from n. A missing path or one that is not a
// link gives an empty string.
std::string linkTarget(const std::string& link) {
    char buf[4096];
    const ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
    return n < 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
}
} // namespace

bool setRawLine(int fd, int baud, int stopBits) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    cfmakeraw(&t); // no byte is translated: NUL, CR, LF, XON and XOFF pass as they are
    t.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD | CS8 | (stopBits == 2 ? CSTOPB : 0);
    // cfmakeraw clears IXON but leaves IXOFF and IXANY.
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speedCode(baud));
    cfsetospeed(&t, speedCode(baud));
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

std::optional<PortSettings> portSettings(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return std::nullopt;
    return PortSettings{baudOf(cfgetospeed(&t)), (t.c_cflag & PARENB) != 0};
}

std::optional<Pty> openRawPty(int baud, int stopBits, std::string& error) {
    Pty p;
    // O_NOCTTY keeps the terminal from becoming the process's controlling terminal.
    p.master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (p.master < 0 || grantpt(p.master) != 0 || unlockpt(p.master) != 0) {
        error = std::string("pseudo-terminal: ") + std::strerror(errno);
        closePty(p);
        return std::nullopt;
    }
    char name[256];
    if (ptsname_r(p.master, name, sizeof name) != 0) {
        error = "pseudo-terminal has no slave name";
        closePty(p);
        return std::nullopt;
    }
    p.slavePath = name;
    p.slave = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (p.slave < 0 || !setRawLine(p.slave, baud, stopBits)) {
        error = "pseudo-terminal slave " + p.slavePath + ": " + std::strerror(errno);
        closePty(p);
        return std::nullopt;
    }
    return p;
}

void closePty(Pty& p) {
    if (p.slave >= 0) close(p.slave);
    if (p.master >= 0) close(p.master);
    // Resetting the descriptors to -1 lets a second call do nothing.
    p = Pty{};
}

bool pointLink(const std::string& link, const std::string& target, std::string& error) {
    struct stat st {};
    // lstat looks at the link itself, so a dangling link can still be replaced.
    if (lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        error = link + " exists and is not a symbolic link";
        return false;
    }
    const std::string temp = link + ".new";
    // A leftover from an interrupted run would make symlink fail; the rename then swaps the new
    // link in.
    unlink(temp.c_str());
    if (symlink(target.c_str(), temp.c_str()) != 0 || rename(temp.c_str(), link.c_str()) != 0) {
        error = "cannot make " + link + ": " + std::strerror(errno);
        unlink(temp.c_str());
        return false;
    }
    return true;
}

// A link that has since been pointed elsewhere is left alone.
void removeLink(const std::string& link, const std::string& target) {
    if (!link.empty() && linkTarget(link) == target) unlink(link.c_str());
}

} // namespace kv::sim

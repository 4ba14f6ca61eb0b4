/*
 * Turns an address text into a listening IPv4 socket and hands out its connections as plain
 * descriptors, which the caller owns and closes. An endpoint goes from parseTcpEndpoint to
 * listenTcp, whose descriptor is then given to acceptTcp. Both kinds of socket are non-blocking,
 * so the caller has to poll or retry.
 */
#include "tcp_listener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kv::sim {

std::optional<TcpEndpoint> parseTcpEndpoint(const std::string& text) {
    TcpEndpoint e;
    std::string portText = text;
    // Without a colon the whole text is the port and the default host stays; ":5020" gives an
    // empty host, which inet_pton refuses, as it does names.
    if (const auto colon = text.rfind(':'); colon != std::string::npos) {
        e.host = text.substr(0, colon);
        portText = text.substr(colon + 1);
        in_addr probe{};
        if (inet_pton(AF_INET, e.host.c_str(), &probe) != 1) return std::nullopt;
    }
    int port = -1;
    const auto [end, ec] =
        std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // from_chars stops at the first non-digit, so the end check is what refuses "502x".
    if (ec != std::errc() || end != portText.data() + portText.size() || port < 0 || port > 65535)
        return std::nullopt;
    e.port = port;
    return e;
}

int listenTcp(const TcpEndpoint& at, int& bound, std::string& error) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(at.port));
    inet_pton(AF_INET, at.host.c_str(), &addr.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) {
        error = at.host + ":" + std::to_string(at.port) + ": " + std::strerror(errno);
        close(fd);
        return -1;
    }
    // For port 0 the kernel chose the number, so it is read back from the socket.
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    bound = ntohs(addr.sin_port);
    return fd;
}

int acceptTcp(int listenFd) {
    const int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return fd;
}

void resetTcp(int fd) {
    if (fd < 0) return;
    // Lingering for zero seconds makes close drop unsent data and send RST instead of FIN.
    const linger hard{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close(fd);
}

} // namespace kv::sim

#pragma once

#include <optional>
#include <string>

namespace kv::sim {

struct TcpEndpoint {
    std::string host = "127.0.0.1";
    int port = 0; // 0: any free port
};
// "5020", "127.0.0.1:5020", "0.0.0.0:502": IPv4 only; the host defaults to
// the loopback so nothing is reachable from outside unless asked for.
std::optional<TcpEndpoint> parseTcpEndpoint(const std::string& text);

// A non-blocking listening socket; -1 and a reason when it cannot be made.
// `bound` gets the port actually bound (the free one picked for port 0).
int listenTcp(const TcpEndpoint& at, int& bound, std::string& error);
// The next waiting connection, non-blocking; -1 when none.
int acceptTcp(int listenFd);
// Closes a connection with a reset instead of an orderly end.
void resetTcp(int fd);

} // namespace kv::sim

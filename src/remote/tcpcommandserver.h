#pragma once
// The TCP command server: one command per connection (a command line, an argument line,
// "ACK" CR LF for a recognised command, close), on all local addresses. Its own thread
// touches nothing of the viewer: every command goes to a sink that hands it over.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace korvane {

// Bounds that keep one client from exhausting the viewer; acquisition programs send
// their two lines at once and never come near them.
struct TcpServerLimits {
    std::size_t MaxConnections = 64;                // more are closed at once
    std::size_t MaxLineBytes = 64 * 1024;           // a longer line closes its connection
    std::chrono::milliseconds IdleTimeout{60'000};  // waiting longer for a line closes it
};

// Called on the server's thread for every command received, recognised or not. Returns
// false when the command could not be handed over; the client then gets no reply.
using TcpCommandSink = std::function<bool(std::string command, std::string argument)>;

class TcpCommandServer {
public:
    static constexpr uint16_t kDefaultPort = 4867;

    explicit TcpCommandServer(TcpCommandSink sink, TcpServerLimits limits = {});
    ~TcpCommandServer();
    TcpCommandServer(const TcpCommandServer&) = delete;
    TcpCommandServer& operator=(const TcpCommandServer&) = delete;

    // Listens on every local address (IPv6 and IPv4 where both exist); port 0 takes a
    // free port. False, with LastError set, when the port cannot be opened.
    bool Start(uint16_t port);
    // Closes the listener and every connection and waits for the server's thread.
    void Stop();

    bool IsActive() const;
    uint16_t Port() const;
    std::size_t ActiveConnections() const;
    std::string LastError() const;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

// KORVANE_TCP_PORT from the environment when it holds a port number, else 4867.
uint16_t TcpPortFromEnvironment();

}  // namespace korvane

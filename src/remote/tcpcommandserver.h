#pragma once
// The TCP command server: one command per connection (a command line, an argument line,
// "ACK" CR LF for a recognised command, close). It listens on the loopback addresses
// unless the person chose others, and serves only the peers they allow. Its own thread
// touches nothing of the viewer: every command goes to a sink that hands it over.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "remote/peerfilter.h"

namespace korvane {

// Bounds that keep clients from exhausting the viewer or locking each other out;
// acquisition programs send their two lines at once and never come near them.
struct TcpServerLimits {
    // Connections served at once. One more takes the place of the oldest idle one (still
    // waiting for its lines, none of them on the way).
    std::size_t MaxConnections = 64;
    std::size_t MaxLineBytes = 64 * 1024;  // a longer line closes its connection
    // Each line (the command from the connection on, then the argument) must arrive
    // within this, and the reply be taken within it; else the connection is closed.
    std::chrono::milliseconds IdleTimeout{5'000};
    // Connections of one peer address at once; one more takes the place of that peer's
    // oldest idle one.
    std::size_t MaxConnectionsPerPeer = 8;
};

// Where the server listens and whom it serves.
struct TcpAccess {
    // Empty: the loopback addresses (127.0.0.1 and ::1); "any": every local address
    // (IPv6 and IPv4); else one local address.
    std::string Listen;
    // Peers that may connect; empty allows this machine only (see PeerFilter).
    PeerFilter Peers;
};

// Called on the server's thread for every command received, recognised or not. Returns
// false when the command could not be handed over; the client then gets no reply.
using TcpCommandSink = std::function<bool(std::string command, std::string argument)>;
// Called on the server's thread when a peer that is not allowed connected; its connection
// has been closed unread. A flood is reported in part: notLogged counts the refusals
// since the previous report that were not reported.
using TcpRefusalSink = std::function<void(const std::string& peer, std::size_t notLogged)>;

class TcpCommandServer {
public:
    static constexpr uint16_t kDefaultPort = 4867;
    // Refusals reported per second at most; the rest are counted.
    static constexpr std::size_t kRefusalsReportedPerSecond = 10;

    explicit TcpCommandServer(TcpCommandSink sink, TcpServerLimits limits = {},
                              TcpRefusalSink refused = {});
    ~TcpCommandServer();
    TcpCommandServer(const TcpCommandServer&) = delete;
    TcpCommandServer& operator=(const TcpCommandServer&) = delete;

    // Listens where access says; port 0 takes a free port. False, with LastError set,
    // when the port cannot be opened or the listen address is none.
    bool Start(uint16_t port, const TcpAccess& access = {});
    // Closes the listeners and every connection and waits for the server's thread.
    void Stop();

    bool IsActive() const;
    uint16_t Port() const;
    // The addresses listened on ("127.0.0.1", "::1", "::"), while active.
    std::vector<std::string> ListeningAddresses() const;
    std::size_t ActiveConnections() const;
    std::string LastError() const;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

// KORVANE_TCP_PORT from the environment when it holds a port number, else 4867.
uint16_t TcpPortFromEnvironment();
// The listen address: KORVANE_TCP_LISTEN when it is set (also when empty, which means
// loopback), else the preference.
std::string TcpListenFromEnvironment(const std::string& preference);
// The allowed peers: KORVANE_TCP_ALLOWED_PEERS when it is set, else the preference.
std::string TcpAllowedPeersFromEnvironment(const std::string& preference);

}  // namespace korvane

#include "remote/tcpcommandserver.h"

#define ASIO_STANDALONE
#define ASIO_NO_DEPRECATED
#include <asio.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include "remote/remotecommands.h"
#include "settings/pathtext.h"

namespace korvane {

namespace {
using asio::ip::tcp;

constexpr std::string_view kAck = "ACK\r\n";
// How long a served connection is drained after the reply, so that bytes the client sent
// beyond its two lines do not turn the close into a reset that could discard the reply.
constexpr std::chrono::milliseconds kLingerTime{2000};
// A failing accept (no descriptors left) is retried after this pause instead of spinning.
constexpr std::chrono::milliseconds kAcceptRetry{100};
}  // namespace

class TcpCommandServer::Impl {
public:
    class Session;

    Impl(TcpCommandSink sink, TcpServerLimits limits, TcpRefusalSink refused)
        : m_sink(std::move(sink)), m_refused(std::move(refused)), m_limits(limits) {}

    ~Impl() { Stop(); }

    bool Start(uint16_t port, const TcpAccess& access);
    void Stop();

    void Accept(tcp::acceptor& acceptor);
    void Accepted(tcp::socket socket);
    // Frees a place for a new connection of peer, when the limits ask for one, by closing
    // the oldest idle connection (still waiting for its lines). False when none can go.
    bool MakeRoom(const std::string& peer);
    std::shared_ptr<Session> OldestIdle(const std::string* peer) const;
    void ReportRefusal(const std::string& peer);
    // A session stops counting against the limits (it replied, or it ended).
    void StopServing(const Session& session);
    void Finished(const Session& session, bool serving);

    TcpCommandSink m_sink;
    TcpRefusalSink m_refused;
    const TcpServerLimits m_limits;
    PeerFilter m_peers;
    asio::io_context m_io;
    std::vector<std::unique_ptr<tcp::acceptor>> m_acceptors;
    std::thread m_thread;
    // Server thread only: the sessions by the order they came in, the connections each
    // peer holds, and the refusals reported in the current second.
    std::map<std::uint64_t, std::shared_ptr<Session>> m_sessions;
    std::map<std::string, std::size_t> m_perPeer;
    std::uint64_t m_nextSequence = 0;
    std::size_t m_lingering = 0;
    std::chrono::steady_clock::time_point m_refusalSecond;
    std::size_t m_refusalsReported = 0;
    std::size_t m_refusalsNotReported = 0;
    std::atomic<std::size_t> m_active{0};  // sessions still being served
    std::atomic<uint16_t> m_port{0};
    std::atomic<bool> m_running{false};
    mutable std::mutex m_errorMutex;
    std::string m_lastError;
    std::vector<std::string> m_listening;
};

class TcpCommandServer::Impl::Session : public std::enable_shared_from_this<Session> {
public:
    Session(Impl& server, tcp::socket socket, std::string peer, std::uint64_t sequence)
        : m_server(server),
          m_socket(std::move(socket)),
          m_timer(server.m_io),
          m_peer(std::move(peer)),
          m_sequence(sequence) {}

    void Start() { ReadLine(); }

    const std::string& Peer() const { return m_peer; }
    std::uint64_t Sequence() const { return m_sequence; }
    // Still waiting for its command or argument line, with nothing more to read: a
    // client that sent its lines a moment ago is not idle, even if not yet read.
    bool Idle() {
        asio::error_code error;
        return !m_executing && !m_ended && m_socket.available(error) == 0 && !error;
    }

    void Close() {
        asio::error_code ignored;
        m_timer.cancel();
        m_socket.shutdown(tcp::socket::shutdown_both, ignored);
        m_socket.close(ignored);
    }

    // Closes the connection and counts it out; once only.
    void End() {
        if (m_ended) {
            return;
        }
        m_ended = true;
        Close();
        if (m_lingering) {
            --m_server.m_lingering;
        }
        // The server may hold the last reference.
        const auto self = shared_from_this();
        m_server.Finished(*this, m_serving);
    }

private:
    void ArmTimer(std::chrono::milliseconds timeout) {
        m_timer.expires_after(timeout);
        m_timer.async_wait([self = shared_from_this()](const asio::error_code& error) {
            if (!error) {
                self->End();
            }
        });
    }

    void ReadLine() {
        ArmTimer(m_server.m_limits.IdleTimeout);
        // The buffer holds at most one line of the allowed length with its CR LF; a
        // longer one fails the read instead of growing the buffer.
        asio::async_read_until(
            m_socket, asio::dynamic_buffer(m_buffer, m_server.m_limits.MaxLineBytes + 2), '\n',
            [self = shared_from_this()](const asio::error_code& error, std::size_t length) {
                self->LineRead(error, length);
            });
    }

    void LineRead(const asio::error_code& error, std::size_t length) {
        m_timer.cancel();
        if (error) {
            // Broken, closed half-way, idle or over-long: the connection just ends.
            End();
            return;
        }
        std::string line = m_buffer.substr(0, length - 1);
        m_buffer.erase(0, length);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.size() > m_server.m_limits.MaxLineBytes) {
            End();
            return;
        }
        if (!m_haveCommand) {
            m_command = std::move(line);
            m_haveCommand = true;
            ReadLine();
            return;
        }
        m_argument = std::move(line);
        Execute();
    }

    void Execute() {
        m_executing = true;
        const int code = FindRemoteCommand(m_command);
        if (code == kCommandQuit) {
            // The viewer may end as soon as it has the request, so the reply goes first.
            Reply([self = shared_from_this()] { self->HandOver(); });
            return;
        }
        const bool accepted = HandOver();
        if (code != kCommandUnknown && accepted) {
            Reply([] {});
        } else {
            End();
        }
    }

    bool HandOver() {
        try {
            return m_server.m_sink(std::move(m_command), std::move(m_argument));
        } catch (...) {
            // Nothing may escape the server's thread; the command is simply not taken.
            return false;
        }
    }

    template <typename Then>
    void Reply(Then then) {
        ArmTimer(m_server.m_limits.IdleTimeout);
        asio::async_write(m_socket, asio::buffer(kAck),
                          [self = shared_from_this(), then](const asio::error_code& error,
                                                            std::size_t /*written*/) {
                              self->m_timer.cancel();
                              then();
                              if (error) {
                                  self->End();
                              } else {
                                  self->Linger();
                              }
                          });
    }

    // A session that has replied no longer counts as served. The draining sessions have a
    // bound of their own; beyond it a session closes without draining.
    void Linger() {
        m_serving = false;
        m_server.StopServing(*this);
        if (m_server.m_lingering >= m_server.m_limits.MaxConnections) {
            End();
            return;
        }
        ++m_server.m_lingering;
        m_lingering = true;
        asio::error_code ignored;
        m_socket.shutdown(tcp::socket::shutdown_send, ignored);
        ArmTimer(std::min(kLingerTime, m_server.m_limits.IdleTimeout));
        Drain();
    }

    void Drain() {
        m_socket.async_read_some(
            asio::buffer(m_drain),
            [self = shared_from_this()](const asio::error_code& error, std::size_t /*read*/) {
                if (error) {
                    self->End();
                } else {
                    self->Drain();
                }
            });
    }

    Impl& m_server;
    tcp::socket m_socket;
    asio::steady_timer m_timer;
    std::string m_buffer;
    std::array<char, 512> m_drain{};
    std::string m_command;
    std::string m_argument;
    const std::string m_peer;
    const std::uint64_t m_sequence;
    bool m_haveCommand = false;
    bool m_executing = false;
    bool m_serving = true;
    bool m_lingering = false;
    bool m_ended = false;
};

namespace {

// The listeners access asks for: the endpoints, and whether each may fail (the IPv6
// loopback on a machine without IPv6) as long as one listens.
struct Listener {
    tcp::endpoint endpoint;
    bool optional = false;
    bool dualStack = false;
};

bool ListenersFor(const std::string& listen, uint16_t port, std::vector<Listener>& listeners,
                  std::string& error) {
    const std::string_view text = TrimBlanks(listen);
    if (text.empty()) {
        listeners.push_back({tcp::endpoint(asio::ip::address_v4::loopback(), port)});
        listeners.push_back({tcp::endpoint(asio::ip::address_v6::loopback(), port), true});
        return true;
    }
    if (EqualIgnoringCase(text, "any")) {
        // One dual-stack listener serves IPv6 and IPv4; without IPv6, IPv4 alone.
        listeners.push_back({tcp::endpoint(tcp::v6(), port), true, true});
        listeners.push_back({tcp::endpoint(tcp::v4(), port), true});
        return true;
    }
    asio::error_code failure;
    const asio::ip::address address = asio::ip::make_address(std::string(text), failure);
    if (failure) {
        error = "cannot listen on '" + std::string(text) + "': not an address";
        return false;
    }
    listeners.push_back({tcp::endpoint(address, port)});
    return true;
}

}  // namespace

bool TcpCommandServer::Impl::Start(uint16_t port, const TcpAccess& access) {
    if (m_running) {
        return true;
    }
    std::vector<Listener> listeners;
    std::string error;
    if (!ListenersFor(access.Listen, port, listeners, error)) {
        std::lock_guard lock(m_errorMutex);
        m_lastError = error;
        return false;
    }
    m_peers = access.Peers;
    std::vector<std::string> listening;
    asio::error_code failure;
    asio::error_code optionalFailure;
    bool dualStack = false;
    for (const Listener& listener : listeners) {
        if (dualStack && listener.endpoint.protocol() == tcp::v4()) {
            continue;  // the dual-stack listener serves IPv4 too
        }
        tcp::endpoint endpoint = listener.endpoint;
        if (port == 0 && !m_acceptors.empty()) {
            // Every listener takes the free port the first one was given.
            endpoint.port(m_acceptors.front()->local_endpoint().port());
        }
        auto acceptor = std::make_unique<tcp::acceptor>(m_io);
        asio::error_code attempt;
        acceptor->open(endpoint.protocol(), attempt);
        if (!attempt && listener.dualStack) {
            acceptor->set_option(asio::ip::v6_only(false), attempt);
        }
        if (!attempt) {
            acceptor->set_option(tcp::acceptor::reuse_address(true), attempt);
        }
        if (!attempt) {
            acceptor->bind(endpoint, attempt);
        }
        if (!attempt) {
            acceptor->listen(asio::socket_base::max_listen_connections, attempt);
        }
        if (!attempt) {
            listening.push_back(endpoint.address().to_string());
            m_acceptors.push_back(std::move(acceptor));
            dualStack = dualStack || listener.dualStack;
        } else if (listener.optional) {
            optionalFailure = attempt;
        } else {
            failure = attempt;
            break;
        }
    }
    if (!failure && m_acceptors.empty()) {
        failure = optionalFailure ? optionalFailure : asio::error::address_family_not_supported;
    }
    if (failure) {
        m_acceptors.clear();
        std::lock_guard lock(m_errorMutex);
        m_lastError = failure.message();
        return false;
    }
    m_port = m_acceptors.front()->local_endpoint().port();
    {
        std::lock_guard lock(m_errorMutex);
        m_listening = std::move(listening);
    }
    m_io.restart();
    for (const auto& acceptor : m_acceptors) {
        Accept(*acceptor);
    }
    m_running = true;
    m_thread = std::thread([this] { m_io.run(); });
    return true;
}

void TcpCommandServer::Impl::Accept(tcp::acceptor& acceptor) {
    acceptor.async_accept([this, &acceptor](const asio::error_code& error, tcp::socket socket) {
        if (error == asio::error::operation_aborted || !acceptor.is_open()) {
            return;
        }
        if (error) {
            // No descriptors left, say: try again after a pause instead of spinning.
            auto retry = std::make_shared<asio::steady_timer>(m_io, kAcceptRetry);
            retry->async_wait([this, &acceptor, retry](const asio::error_code& waitError) {
                if (!waitError && acceptor.is_open()) {
                    Accept(acceptor);
                }
            });
            return;
        }
        Accepted(std::move(socket));
        Accept(acceptor);
    });
}

void TcpCommandServer::Impl::Accepted(tcp::socket socket) {
    asio::error_code error;
    const tcp::endpoint remote = socket.remote_endpoint(error);
    const tcp::endpoint local = socket.local_endpoint(error);
    if (error) {
        socket.close(error);
        return;
    }
    asio::ip::address address = remote.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    }
    const std::string peer = address.to_string();
    // A peer nobody allowed is not read from at all.
    if (!m_peers.Allows(peer, local.address().to_string())) {
        socket.close(error);
        ReportRefusal(peer);
        return;
    }
    if (!MakeRoom(peer)) {
        socket.close(error);
        return;
    }
    const std::uint64_t sequence = m_nextSequence++;
    auto session = std::make_shared<Session>(*this, std::move(socket), peer, sequence);
    m_sessions.emplace(sequence, session);
    ++m_active;
    ++m_perPeer[peer];
    session->Start();
}

bool TcpCommandServer::Impl::MakeRoom(const std::string& peer) {
    std::shared_ptr<Session> victim;
    if (const auto held = m_perPeer.find(peer);
        held != m_perPeer.end() && held->second >= m_limits.MaxConnectionsPerPeer) {
        victim = OldestIdle(&peer);
    } else if (m_active >= m_limits.MaxConnections) {
        victim = OldestIdle(nullptr);
    } else {
        return true;
    }
    if (!victim) {
        return false;
    }
    // Counted out at once, so that the new connection finds its place; its pending read
    // then completes with an error and finds it ended.
    victim->End();
    return true;
}

std::shared_ptr<TcpCommandServer::Impl::Session> TcpCommandServer::Impl::OldestIdle(
    const std::string* peer) const {
    for (const auto& [sequence, session] : m_sessions) {
        if ((peer == nullptr || session->Peer() == *peer) && session->Idle()) {
            return session;
        }
    }
    return nullptr;
}

void TcpCommandServer::Impl::ReportRefusal(const std::string& peer) {
    const auto now = std::chrono::steady_clock::now();
    if (now - m_refusalSecond >= std::chrono::seconds(1)) {
        m_refusalSecond = now;
        m_refusalsReported = 0;
    }
    if (m_refusalsReported >= kRefusalsReportedPerSecond || !m_refused) {
        ++m_refusalsNotReported;
        return;
    }
    ++m_refusalsReported;
    const std::size_t notReported = std::exchange(m_refusalsNotReported, 0);
    try {
        m_refused(peer, notReported);
    } catch (...) {
        // Nothing may escape the server's thread.
    }
}

void TcpCommandServer::Impl::StopServing(const Session& session) {
    --m_active;
    if (const auto held = m_perPeer.find(session.Peer()); held != m_perPeer.end()) {
        if (--held->second == 0) {
            m_perPeer.erase(held);
        }
    }
}

void TcpCommandServer::Impl::Finished(const Session& session, bool serving) {
    if (serving) {
        StopServing(session);
    }
    m_sessions.erase(session.Sequence());
}

void TcpCommandServer::Impl::Stop() {
    if (!m_running) {
        return;
    }
    asio::post(m_io, [this] {
        asio::error_code ignored;
        for (const auto& acceptor : m_acceptors) {
            acceptor->close(ignored);
        }
        // Each close completes the session's pending operations, which end it.
        for (const auto& [sequence, session] : m_sessions) {
            session->Close();
        }
    });
    m_thread.join();
    m_sessions.clear();
    m_perPeer.clear();
    m_acceptors.clear();
    m_lingering = 0;
    m_active = 0;
    m_running = false;
    std::lock_guard lock(m_errorMutex);
    m_listening.clear();
}

TcpCommandServer::TcpCommandServer(TcpCommandSink sink, TcpServerLimits limits,
                                   TcpRefusalSink refused)
    : m_impl(std::make_unique<Impl>(std::move(sink), limits, std::move(refused))) {}

TcpCommandServer::~TcpCommandServer() = default;

bool TcpCommandServer::Start(uint16_t port, const TcpAccess& access) {
    return m_impl->Start(port, access);
}

void TcpCommandServer::Stop() {
    m_impl->Stop();
}

bool TcpCommandServer::IsActive() const {
    return m_impl->m_running;
}

uint16_t TcpCommandServer::Port() const {
    return m_impl->m_port;
}

std::vector<std::string> TcpCommandServer::ListeningAddresses() const {
    std::lock_guard lock(m_impl->m_errorMutex);
    return m_impl->m_listening;
}

std::size_t TcpCommandServer::ActiveConnections() const {
    return m_impl->m_active;
}

std::string TcpCommandServer::LastError() const {
    std::lock_guard lock(m_impl->m_errorMutex);
    return m_impl->m_lastError;
}

uint16_t TcpPortFromEnvironment() {
    const char* text = std::getenv("KORVANE_TCP_PORT");
    if (text == nullptr || *text == '\0') {
        return TcpCommandServer::kDefaultPort;
    }
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < 1 || value > 65535) {
        return TcpCommandServer::kDefaultPort;
    }
    return static_cast<uint16_t>(value);
}

std::string TcpListenFromEnvironment(const std::string& preference) {
    const char* text = std::getenv("KORVANE_TCP_LISTEN");
    return text != nullptr ? std::string(text) : preference;
}

std::string TcpAllowedPeersFromEnvironment(const std::string& preference) {
    const char* text = std::getenv("KORVANE_TCP_ALLOWED_PEERS");
    return text != nullptr ? std::string(text) : preference;
}

}  // namespace korvane

#include "remote/tcpcommandserver.h"

#define ASIO_STANDALONE
#define ASIO_NO_DEPRECATED
#include <asio.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <utility>

#include "remote/remotecommands.h"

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

    Impl(TcpCommandSink sink, TcpServerLimits limits)
        : m_sink(std::move(sink)), m_limits(limits), m_acceptor(m_io), m_retryTimer(m_io) {}

    ~Impl() { Stop(); }

    bool Start(uint16_t port);
    void Stop();

    void Accept();
    void Finished(const std::shared_ptr<Session>& session, bool serving);

    TcpCommandSink m_sink;
    const TcpServerLimits m_limits;
    asio::io_context m_io;
    tcp::acceptor m_acceptor;
    asio::steady_timer m_retryTimer;
    std::thread m_thread;
    std::set<std::shared_ptr<Session>> m_sessions;  // server thread only
    std::size_t m_lingering = 0;                    // server thread only
    std::atomic<std::size_t> m_active{0};           // sessions still being served
    std::atomic<uint16_t> m_port{0};
    std::atomic<bool> m_running{false};
    mutable std::mutex m_errorMutex;
    std::string m_lastError;
};

class TcpCommandServer::Impl::Session : public std::enable_shared_from_this<Session> {
public:
    Session(Impl& server, tcp::socket socket)
        : m_server(server), m_socket(std::move(socket)), m_timer(server.m_io) {}

    void Start() { ReadLine(); }

    void Close() {
        asio::error_code ignored;
        m_timer.cancel();
        m_socket.shutdown(tcp::socket::shutdown_both, ignored);
        m_socket.close(ignored);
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
        --m_server.m_active;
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

    void End() {
        if (m_ended) {
            return;
        }
        m_ended = true;
        Close();
        if (m_lingering) {
            --m_server.m_lingering;
        }
        m_server.Finished(shared_from_this(), m_serving);
    }

    Impl& m_server;
    tcp::socket m_socket;
    asio::steady_timer m_timer;
    std::string m_buffer;
    std::array<char, 512> m_drain{};
    std::string m_command;
    std::string m_argument;
    bool m_haveCommand = false;
    bool m_serving = true;
    bool m_lingering = false;
    bool m_ended = false;
};

bool TcpCommandServer::Impl::Start(uint16_t port) {
    if (m_running) {
        return true;
    }
    asio::error_code error;
    // One dual-stack listener serves IPv6 and IPv4; without IPv6, IPv4 alone.
    m_acceptor.open(tcp::v6(), error);
    if (!error) {
        m_acceptor.set_option(asio::ip::v6_only(false), error);
        m_acceptor.set_option(tcp::acceptor::reuse_address(true), error);
        m_acceptor.bind(tcp::endpoint(tcp::v6(), port), error);
        if (error) {
            asio::error_code ignored;
            m_acceptor.close(ignored);
        }
    }
    if (error) {
        error.clear();
        m_acceptor.open(tcp::v4(), error);
        if (!error) {
            m_acceptor.set_option(tcp::acceptor::reuse_address(true), error);
            m_acceptor.bind(tcp::endpoint(tcp::v4(), port), error);
        }
    }
    if (!error) {
        m_acceptor.listen(asio::socket_base::max_listen_connections, error);
    }
    if (error) {
        asio::error_code ignored;
        m_acceptor.close(ignored);
        std::lock_guard lock(m_errorMutex);
        m_lastError = error.message();
        return false;
    }
    m_port = m_acceptor.local_endpoint().port();
    m_io.restart();
    Accept();
    m_running = true;
    m_thread = std::thread([this] { m_io.run(); });
    return true;
}

void TcpCommandServer::Impl::Accept() {
    m_acceptor.async_accept([this](const asio::error_code& error, tcp::socket socket) {
        if (error == asio::error::operation_aborted || !m_acceptor.is_open()) {
            return;
        }
        if (error) {
            m_retryTimer.expires_after(kAcceptRetry);
            m_retryTimer.async_wait([this](const asio::error_code& waitError) {
                if (!waitError && m_acceptor.is_open()) {
                    Accept();
                }
            });
            return;
        }
        if (m_active >= m_limits.MaxConnections) {
            asio::error_code ignored;
            socket.close(ignored);
        } else {
            auto session = std::make_shared<Session>(*this, std::move(socket));
            m_sessions.insert(session);
            ++m_active;
            session->Start();
        }
        Accept();
    });
}

void TcpCommandServer::Impl::Finished(const std::shared_ptr<Session>& session, bool serving) {
    m_sessions.erase(session);
    if (serving) {
        --m_active;
    }
}

void TcpCommandServer::Impl::Stop() {
    if (!m_running) {
        return;
    }
    asio::post(m_io, [this] {
        asio::error_code ignored;
        m_acceptor.close(ignored);
        m_retryTimer.cancel();
        // Each close completes the session's pending operations, which end it.
        for (const auto& session : m_sessions) {
            session->Close();
        }
    });
    m_thread.join();
    m_sessions.clear();
    m_lingering = 0;
    m_active = 0;
    m_running = false;
}

TcpCommandServer::TcpCommandServer(TcpCommandSink sink, TcpServerLimits limits)
    : m_impl(std::make_unique<Impl>(std::move(sink), limits)) {}

TcpCommandServer::~TcpCommandServer() = default;

bool TcpCommandServer::Start(uint16_t port) {
    return m_impl->Start(port);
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

}  // namespace korvane

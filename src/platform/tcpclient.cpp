/*
 * Opens a TCP connection by trying each resolved address with a non-blocking connect bounded by
 * poll, then makes the socket blocking and bounds each later wait with poll and a deadline. Send
 * loops over partial writes, ReceiveUntilClosed collects a bounded reply until the peer closes,
 * and WaitClosedByPeer discards data until it does. Failures leave a readable text in m_lastError,
 * and without a successful Connect the other calls fail or do nothing.
 */
#include "platform/tcpclient.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvane {

namespace {
using Clock = std::chrono::steady_clock;

// Clamped at zero so that a passed deadline makes poll return at once; a negative timeout would
// make poll wait forever.
int RemainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits until fd is ready for events or the deadline passes.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    // An interrupted poll is retried with the time left recomputed from the deadline; error
    // conditions on fd also count as ready, and the caller's next call reports them.
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = poll(&entry, 1, RemainingMs(deadline));
        if (ready > 0) {
            return true;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}
// Binds fd to the numeric address local of family.
bool BindLocal(int fd, int family, const std::string& local) {
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* addresses = nullptr;
    // A failed lookup is reported as EADDRNOTAVAIL so the caller's strerror text names an address
    // problem; AI_NUMERICHOST keeps the lookup from resolving names.
    if (getaddrinfo(local.c_str(), nullptr, &hints, &addresses) != 0) {
        errno = EADDRNOTAVAIL;
        return false;
    }
    const bool bound = bind(fd, addresses->ai_addr, addresses->ai_addrlen) == 0;
    freeaddrinfo(addresses);
    return bound;
}
}  // namespace

bool TcpClient::Connect(const std::string& host, uint16_t port, std::chrono::milliseconds timeout) {
    Close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    const std::string service = std::to_string(port);
    const int status = getaddrinfo(host.c_str(), service.c_str(), &hints, &addresses);
    if (status != 0) {
        m_lastError = host + ": " + gai_strerror(status);
        return false;
    }
    // Kept when the address list is empty; otherwise each failing address overwrites it, so the
    // text describes the last one tried.
    m_lastError = host + ": no address";
    for (addrinfo* a = addresses; a != nullptr; a = a->ai_next) {
        const int fd =
            socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            m_lastError = std::strerror(errno);
            continue;
        }
        if (!m_localAddress.empty() && !BindLocal(fd, a->ai_family, m_localAddress)) {
            m_lastError = m_localAddress + ": " + std::strerror(errno);
            close(fd);
            continue;
        }
        int result = connect(fd, a->ai_addr, a->ai_addrlen);
        if (result != 0 && errno == EINPROGRESS) {
            // Each address gets its own deadline, so with three addresses the whole call can take
            // three times timeout; writability ends the wait and SO_ERROR tells success from
            // refusal.
            if (WaitFor(fd, POLLOUT, Clock::now() + timeout)) {
                int error = 0;
                socklen_t length = sizeof error;
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
                errno = error;
                result = error == 0 ? 0 : -1;
            } else {
                errno = ETIMEDOUT;
            }
        }
        if (result == 0) {
            // Blocking from here on; every wait below is bounded by poll.
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            m_fd = fd;
            break;
        }
        // errno holds the error set above by connect, by SO_ERROR or as ETIMEDOUT.
        m_lastError = std::strerror(errno);
        close(fd);
    }
    freeaddrinfo(addresses);
    return m_fd >= 0;
}

bool TcpClient::Send(std::string_view data) {
    while (m_fd >= 0 && !data.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a signal; a
        // partial send advances the view and the loop sends the rest.
        const ssize_t sent = send(m_fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            m_lastError = std::strerror(errno);
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return m_fd >= 0;
}

void TcpClient::ShutdownSend() {
    if (m_fd >= 0) {
        shutdown(m_fd, SHUT_WR);
    }
}

std::optional<std::string> TcpClient::ReceiveUntilClosed(std::chrono::milliseconds timeout,
                                                         std::size_t maxBytes) {
    // One deadline covers every wait, so a peer that trickles data cannot stretch the call beyond
    // timeout.
    const auto deadline = Clock::now() + timeout;
    std::string received;
    char chunk[1024];
    while (m_fd >= 0) {
        if (!WaitFor(m_fd, POLLIN, deadline)) {
            m_lastError = "timed out";
            return std::nullopt;
        }
        const ssize_t count = recv(m_fd, chunk, sizeof chunk, 0);
        if (count == 0) {
            return received;
        }
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            m_lastError = std::strerror(errno);
            return std::nullopt;
        }
        received.append(chunk, static_cast<std::size_t>(count));
        // Checked after appending, so a reply of exactly maxBytes followed by a close is accepted,
        // while one byte more fails even when it came in the same chunk.
        if (received.size() > maxBytes) {
            m_lastError = "reply too long";
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool TcpClient::WaitClosedByPeer(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    char chunk[1024];
    while (m_fd >= 0) {
        if (!WaitFor(m_fd, POLLIN, deadline)) {
            return false;
        }
        const ssize_t count = recv(m_fd, chunk, sizeof chunk, 0);
        // A reset shows up as a recv error, which counts as closed just like end of file.
        if (count == 0 || (count < 0 && errno != EINTR)) {
            return true;
        }
    }
    return false;
}

void TcpClient::Close() {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}

}  // namespace korvane

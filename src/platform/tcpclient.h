#pragma once
// A plain blocking TCP client with time limits, for the command client and the tests.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace korvane {

class TcpClient {
public:
    TcpClient() = default;
    ~TcpClient() { Close(); }
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    // The local address connections go out from (a numeric address; empty lets the
    // system choose). Takes effect at the next Connect.
    void SetLocalAddress(std::string address) { m_localAddress = std::move(address); }
    // Tries every address of host in turn, each for at most timeout.
    bool Connect(const std::string& host, uint16_t port, std::chrono::milliseconds timeout);
    bool Send(std::string_view data);
    // Ends the sending direction; the peer reads end of file.
    void ShutdownSend();
    // Reads until the peer closes, at most maxBytes, waiting at most timeout in all.
    // Empty when the time ran out or the connection broke before the peer closed.
    std::optional<std::string> ReceiveUntilClosed(std::chrono::milliseconds timeout,
                                                  std::size_t maxBytes = 4096);
    // Whether the peer closed (or reset) the connection within timeout, discarding data.
    bool WaitClosedByPeer(std::chrono::milliseconds timeout);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    const std::string& LastError() const { return m_lastError; }

private:
    int m_fd = -1;
    std::string m_localAddress;
    std::string m_lastError;
};

}  // namespace korvane

// Commands per second through the TCP command server, beside a bare loopback
// connect/accept/close measured in the same run.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/tcpclient.h"
#include "remote/tcpcommandserver.h"

namespace {

using namespace std::chrono_literals;
using korvane::TcpClient;
using korvane::TcpCommandServer;

// A listener that accepts and closes at once: the cost of the connection alone.
class BareListener {
public:
    // Binds to loopback port 0 so the kernel picks a free port, which getsockname then reads back
    // into m_port. The accept thread closes each connection at once, so the client's
    // ReceiveUntilClosed sees the end of the stream right after connecting.
    BareListener() {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        listen(m_fd, SOMAXCONN);
        m_thread = std::thread([this] {
            // A failed accept is retried unless m_stop is set, so only the destructor's shutdown
            // ends the loop.
            for (;;) {
                const int client = accept(m_fd, nullptr, nullptr);
                if (client < 0) {
                    if (m_stop) {
                        return;
                    }
                    continue;
                }
                close(client);
            }
        });
    }
    ~BareListener() {
        // m_stop is set before shutdown, so the accept that shutdown makes fail sees it and
        // returns instead of looping. The join comes before close, so the descriptor stays open
        // while the thread may still be in accept.
        m_stop = true;
        shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        close(m_fd);
    }
    uint16_t Port() const { return m_port; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void BM_BaselineLoopbackConnectClose(benchmark::State& state) {
    // Static, so the listener is built once on first use and serves every thread and iteration of
    // both thread counts.
    static BareListener listener;
    for (auto _ : state) {
        TcpClient client;
        if (!client.Connect("127.0.0.1", listener.Port(), 5s) || !client.ReceiveUntilClosed(5s)) {
            state.SkipWithError("connection failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_TcpCommand(benchmark::State& state) {
    // The handler answers true to every command, and port 0 lets the server pick its port. started
    // is static, so Start runs only once and later runs reuse its result.
    static TcpCommandServer server([](std::string, std::string) { return true; });
    static const bool started = server.Start(0);
    if (!started) {
        state.SkipWithError("server did not start");
        return;
    }
    for (auto _ : state) {
        TcpClient client;
        // One exchange is REFRESH followed by a blank line. It must get back exactly "ACK\r\n" and
        // then the closed connection.
        if (!client.Connect("127.0.0.1", server.Port(), 5s) || !client.Send("REFRESH\n\n") ||
            client.ReceiveUntilClosed(5s) != "ACK\r\n") {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_BaselineLoopbackConnectClose)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_TcpCommand)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();

BENCHMARK_MAIN();

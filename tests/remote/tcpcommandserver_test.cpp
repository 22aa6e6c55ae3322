#include "remote/tcpcommandserver.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/tcpclient.h"
#include "remotetestsupport.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using test::Exchange;
using test::ThreadCount;

// What the server handed over, in order; safe to fill from the server's thread.
class Received {
public:
    TcpCommandSink Sink(bool accept = true) {
        return [this, accept](std::string command, std::string argument) {
            std::lock_guard lock(m_mutex);
            m_commands.emplace_back(std::move(command), std::move(argument));
            return accept;
        };
    }
    std::vector<std::pair<std::string, std::string>> Commands() {
        std::lock_guard lock(m_mutex);
        return m_commands;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<std::string, std::string>> m_commands;
};

TEST(TcpCommandServer, ExchangeIsByteForByte) {
    struct Case {
        std::string sent;
        std::string reply;
        std::string command;
        std::string argument;
    };
    const Case cases[] = {
        {"refresh\n\n", "ACK\r\n", "refresh", ""},
        {"PLOT\r\nC:\\data\\run7.bdd\r\n", "ACK\r\n", "PLOT", "C:\\data\\run7.bdd"},
        {"Ack\nignored\n", "ACK\r\n", "Ack", "ignored"},
        {"QUIT\n\n", "ACK\r\n", "QUIT", ""},
        {"HELLO\nx\n", "", "HELLO", "x"},
        {"\n\n", "", "", ""},
        // Bytes beyond the two lines are ignored and must not cost the client its reply.
        {"REFRESH\n\ntrailing garbage\r\n", "ACK\r\n", "REFRESH", ""},
        {"PLOT\n/path with blanks/r\r\u00e9.bdd\n", "ACK\r\n", "PLOT",
         "/path with blanks/r\r\u00e9.bdd"},
    };
    Received received;
    TcpCommandServer server(received.Sink());
    ASSERT_TRUE(server.Start(0)) << server.LastError();
    for (const Case& c : cases) {
        EXPECT_EQ(Exchange(server.Port(), c.sent), c.reply) << c.sent;
    }
    const auto commands = received.Commands();
    ASSERT_EQ(commands.size(), std::size(cases));
    for (std::size_t i = 0; i < commands.size(); ++i) {
        EXPECT_EQ(commands[i].first, cases[i].command);
        EXPECT_EQ(commands[i].second, cases[i].argument);
    }
}

TEST(TcpCommandServer, LinesMayArriveInPieces) {
    Received received;
    TcpCommandServer server(received.Sink());
    ASSERT_TRUE(server.Start(0));
    TcpClient client;
    ASSERT_TRUE(client.Connect("localhost", server.Port(), 5s));
    for (const char* piece : {"PL", "OT\r", "\n/data/", "run7.bdd", "\r\n"}) {
        ASSERT_TRUE(client.Send(piece));
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(client.ReceiveUntilClosed(5s), "ACK\r\n");
    ASSERT_EQ(received.Commands().size(), 1u);
    EXPECT_EQ(received.Commands()[0].second, "/data/run7.bdd");
}

TEST(TcpCommandServer, CommandNotTakenGetsNoReply) {
    Received received;
    TcpCommandServer server(received.Sink(/*accept=*/false));
    ASSERT_TRUE(server.Start(0));
    EXPECT_EQ(Exchange(server.Port(), "REFRESH\n\n"), "");
}

TEST(TcpCommandServer, BrokenConnectionsHandOverNothing) {
    Received received;
    TcpCommandServer server(received.Sink(), {64, 64 * 1024, 60s, 8});
    ASSERT_TRUE(server.Start(0));
    for (const char* sent : {"", "REFRESH", "REFRESH\n", "REFRESH\nno line end"}) {
        TcpClient client;
        ASSERT_TRUE(client.Connect("127.0.0.1", server.Port(), 5s));
        client.Send(sent);
        client.ShutdownSend();
        EXPECT_EQ(client.ReceiveUntilClosed(5s), "") << sent;
    }
    EXPECT_TRUE(received.Commands().empty());
}

TEST(TcpCommandServer, PortInUseFailsAndStopFreesIt) {
    Received received;
    TcpCommandServer first(received.Sink());
    ASSERT_TRUE(first.Start(0));
    TcpCommandServer second(received.Sink());
    EXPECT_FALSE(second.Start(first.Port()));
    EXPECT_FALSE(second.IsActive());
    EXPECT_FALSE(second.LastError().empty());

    const uint16_t port = first.Port();
    first.Stop();
    EXPECT_FALSE(first.IsActive());
    ASSERT_TRUE(second.Start(port)) << second.LastError();
    EXPECT_EQ(Exchange(port, "ACK\n\n"), "ACK\r\n");
}

TEST(TcpCommandServer, PortComesFromTheEnvironment) {
    const std::pair<const char*, uint16_t> cases[] = {
        {"5123", 5123}, {"", 4867}, {"0", 4867}, {"65536", 4867}, {"12ab", 4867}, {"-1", 4867},
    };
    for (const auto& [text, port] : cases) {
        test::ScopedEnv env("KORVANE_TCP_PORT", text);
        EXPECT_EQ(TcpPortFromEnvironment(), port) << text;
    }
    unsetenv("KORVANE_TCP_PORT");
    EXPECT_EQ(TcpPortFromEnvironment(), 4867);
}

// Silent, half-line and over-long clients are closed; served clients never notice them.
TEST(TcpCommandServer, FaultyClientsAreClosedWithoutDisturbingOthers) {
    Received received;
    TcpServerLimits limits;
    limits.MaxLineBytes = 16;
    limits.IdleTimeout = 300ms;
    TcpCommandServer server(received.Sink(), limits);
    ASSERT_TRUE(server.Start(0));

    const std::string sixteen(16, 'x');
    const char* const faulty[] = {"", "REFR", "REFRESH\n", "REFRESH\n/half"};
    std::vector<std::unique_ptr<TcpClient>> clients;
    for (const char* sent : faulty) {
        clients.push_back(std::make_unique<TcpClient>());
        ASSERT_TRUE(clients.back()->Connect("127.0.0.1", server.Port(), 5s));
        clients.back()->Send(sent);
    }
    // Over-long lines: the command, the argument, and a line that never ends.
    for (const std::string& sent :
         {sixteen + "x\n\n", "PLOT\n" + sixteen + "y\n", std::string(1000, 'z')}) {
        TcpClient client;
        ASSERT_TRUE(client.Connect("127.0.0.1", server.Port(), 5s));
        client.Send(sent);
        EXPECT_TRUE(client.WaitClosedByPeer(5s));
    }
    // At the limit a line is still fine, with or without its CR.
    EXPECT_EQ(Exchange(server.Port(), "PLOT\r\n" + sixteen + "\r\n"), "ACK\r\n");
    EXPECT_EQ(Exchange(server.Port(), "ACK\n" + sixteen + "\n"), "ACK\r\n");
    for (auto& client : clients) {
        EXPECT_TRUE(client->WaitClosedByPeer(5s));
    }
    EXPECT_EQ(received.Commands().size(), 2u);
    EXPECT_EQ(Exchange(server.Port(), "REFRESH\n\n"), "ACK\r\n");
}

// A client that connects from address `from` and sends nothing.
std::unique_ptr<TcpClient> IdleClient(uint16_t port, const std::string& from) {
    auto client = std::make_unique<TcpClient>();
    client->SetLocalAddress(from);
    EXPECT_TRUE(client->Connect("127.0.0.1", port, 5s)) << from << ": " << client->LastError();
    return client;
}

bool WaitForConnections(const TcpCommandServer& server, std::size_t count) {
    for (int i = 0; i < 500 && server.ActiveConnections() != count; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    return server.ActiveConnections() == count;
}

// Clients that connect and say nothing cannot lock others out: a new connection takes
// the place of the oldest one still waiting for its lines, overall and per peer address.
// The idle limit is far beyond every wait here, so each close seen is the limits' doing.
TEST(TcpCommandServer, IdleClientsGiveWayToNewOnes) {
    Received received;
    TcpServerLimits limits;
    limits.IdleTimeout = 30s;
    TcpCommandServer server(received.Sink(), limits);
    ASSERT_TRUE(server.Start(0));
    ASSERT_EQ(limits.MaxConnections, 64u);
    ASSERT_EQ(limits.MaxConnectionsPerPeer, 8u);

    // 64 idle connections from eight loopback addresses, eight each.
    std::vector<std::unique_ptr<TcpClient>> idle;
    for (int peer = 2; peer <= 9; ++peer) {
        for (int i = 0; i < 8; ++i) {
            idle.push_back(IdleClient(server.Port(), "127.0.0." + std::to_string(peer)));
            // In order, so that "oldest" is well defined below.
            ASSERT_TRUE(WaitForConnections(server, idle.size()));
        }
    }

    // A new client is answered well before the idle limit; the oldest idle one gave way.
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(Exchange(server.Port(), "ACK\n\n", 10s), "ACK\r\n");
    EXPECT_LT(std::chrono::steady_clock::now() - asked, limits.IdleTimeout);
    EXPECT_TRUE(idle[0]->WaitClosedByPeer(5s));

    // A ninth connection of one address takes the place of that address's oldest.
    TcpClient ninth;
    ninth.SetLocalAddress("127.0.0.3");
    ASSERT_TRUE(ninth.Connect("127.0.0.1", server.Port(), 5s));
    ASSERT_TRUE(ninth.Send("REFRESH\n\n"));
    EXPECT_EQ(ninth.ReceiveUntilClosed(10s), "ACK\r\n");
    EXPECT_TRUE(idle[8]->WaitClosedByPeer(5s));

    // The others are still held, and served when they speak.
    ASSERT_TRUE(idle[9]->Send("QUIT\n\n"));
    EXPECT_EQ(idle[9]->ReceiveUntilClosed(10s), "ACK\r\n");
    EXPECT_EQ(received.Commands().size(), 3u);
}

TEST(TcpCommandServer, ListensOnLoopbackUnlessToldOtherwise) {
    Received received;
    const auto answers = [](uint16_t port, const std::string& host) {
        TcpClient client;
        return client.Connect(host, port, 5s) && client.Send("ACK\n\n") &&
               client.ReceiveUntilClosed(5s) == std::optional<std::string>("ACK\r\n");
    };
    {
        TcpCommandServer server(received.Sink());
        ASSERT_TRUE(server.Start(0)) << server.LastError();
        const std::vector<std::string> listening = server.ListeningAddresses();
        ASSERT_FALSE(listening.empty());
        EXPECT_EQ(listening[0], "127.0.0.1");
        // IPv6 loopback too, where the machine has IPv6.
        EXPECT_TRUE(listening.size() == 1 || listening[1] == "::1");
        EXPECT_TRUE(answers(server.Port(), "127.0.0.1"));
        // Another loopback address is another address: nobody listens there.
        EXPECT_FALSE(answers(server.Port(), "127.0.0.3"));
    }
    {
        TcpCommandServer server(received.Sink());
        ASSERT_TRUE(server.Start(0, {"127.0.0.3", {}})) << server.LastError();
        EXPECT_EQ(server.ListeningAddresses(), std::vector<std::string>{"127.0.0.3"});
        EXPECT_TRUE(answers(server.Port(), "127.0.0.3"));
        EXPECT_FALSE(answers(server.Port(), "127.0.0.1"));
    }
    {
        TcpCommandServer server(received.Sink());
        ASSERT_TRUE(server.Start(0, {" Any ", {}})) << server.LastError();
        const std::vector<std::string> listening = server.ListeningAddresses();
        ASSERT_EQ(listening.size(), 1u);
        EXPECT_TRUE(listening[0] == "::" || listening[0] == "0.0.0.0") << listening[0];
        EXPECT_TRUE(answers(server.Port(), "127.0.0.3"));
    }
    TcpCommandServer server(received.Sink());
    EXPECT_FALSE(server.Start(0, {"my-host", {}}));
    EXPECT_EQ(server.LastError(), "cannot listen on 'my-host': not an address");
    EXPECT_FALSE(server.IsActive());
}

// A peer that is not allowed is closed before anything is read and reported; a flood of
// them is reported in part, the rest counted.
TEST(TcpCommandServer, PeersNotAllowedAreClosedUnreadAndReported) {
    Received received;
    std::mutex mutex;
    std::vector<std::pair<std::string, std::size_t>> refusals;
    TcpCommandServer server(received.Sink(), {},
                            [&](const std::string& peer, std::size_t notLogged) {
                                std::lock_guard lock(mutex);
                                refusals.emplace_back(peer, notLogged);
                            });
    ASSERT_TRUE(server.Start(0, {{}, PeerFilter::Parse("127.0.0.1")}));

    const auto refusedCount = [&] {
        std::lock_guard lock(mutex);
        std::size_t count = 0;
        for (const auto& refusal : refusals) {
            count += 1 + refusal.second;
        }
        return count;
    };
    constexpr std::size_t kRefused = TcpCommandServer::kRefusalsReportedPerSecond * 3;
    for (std::size_t i = 0; i < kRefused; ++i) {
        TcpClient stranger;
        stranger.SetLocalAddress("127.0.0.2");
        ASSERT_TRUE(stranger.Connect("127.0.0.1", server.Port(), 5s));
        stranger.Send("QUIT\n\n");
        EXPECT_TRUE(stranger.WaitClosedByPeer(5s));
    }
    EXPECT_EQ(Exchange(server.Port(), "ACK\n\n"), "ACK\r\n");
    // Past the second, the next refusal carries the count of those not reported.
    std::this_thread::sleep_for(1100ms);
    TcpClient last;
    last.SetLocalAddress("127.0.0.2");
    ASSERT_TRUE(last.Connect("127.0.0.1", server.Port(), 5s));
    EXPECT_TRUE(last.WaitClosedByPeer(5s));
    for (int i = 0; i < 500 && refusedCount() < kRefused + 1; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(refusedCount(), kRefused + 1);
    {
        std::lock_guard lock(mutex);
        EXPECT_LT(refusals.size(), kRefused);
        for (const auto& refusal : refusals) {
            EXPECT_EQ(refusal.first, "127.0.0.2");
        }
    }
    // Only the allowed peer's command came through.
    ASSERT_EQ(received.Commands().size(), 1u);
    EXPECT_EQ(received.Commands()[0].first, "ACK");
}

TEST(TcpCommandServer, StopClosesWaitingConnectionsAndItsThread) {
    const std::size_t before = ThreadCount();
    Received received;
    TcpCommandServer server(received.Sink());
    ASSERT_TRUE(server.Start(0));
    TcpClient waiting;
    ASSERT_TRUE(waiting.Connect("127.0.0.1", server.Port(), 5s));
    waiting.Send("REFRESH\n");
    server.Stop();
    EXPECT_TRUE(waiting.WaitClosedByPeer(5s));
    EXPECT_EQ(ThreadCount(), before);
    EXPECT_TRUE(received.Commands().empty());
}

}  // namespace
}  // namespace korvane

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
    TcpCommandServer server(received.Sink(), {64, 64 * 1024, 60s});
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

TEST(TcpCommandServer, ConnectionsBeyondTheLimitAreClosedAtOnce) {
    Received received;
    TcpServerLimits limits;
    limits.MaxConnections = 2;
    limits.IdleTimeout = 30s;  // far beyond the waits below: closes seen here are the limit's
    TcpCommandServer server(received.Sink(), limits);
    ASSERT_TRUE(server.Start(0));

    TcpClient first;
    TcpClient second;
    ASSERT_TRUE(first.Connect("127.0.0.1", server.Port(), 5s));
    ASSERT_TRUE(second.Connect("127.0.0.1", server.Port(), 5s));
    for (int i = 0; i < 200 && server.ActiveConnections() < 2; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(server.ActiveConnections(), 2u);

    TcpClient third;
    ASSERT_TRUE(third.Connect("127.0.0.1", server.Port(), 5s));
    third.Send("REFRESH\n\n");
    // Closed unread, so possibly reset; the command count below shows it was not served.
    EXPECT_TRUE(third.WaitClosedByPeer(5s));

    // The two held connections are still served, and their end frees the places.
    first.Send("ACK\n\n");
    second.Send("REFRESH\n\n");
    EXPECT_EQ(first.ReceiveUntilClosed(5s), "ACK\r\n");
    EXPECT_EQ(second.ReceiveUntilClosed(5s), "ACK\r\n");
    first.Close();
    second.Close();
    for (int i = 0; i < 200 && server.ActiveConnections() > 0; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(Exchange(server.Port(), "QUIT\n\n"), "ACK\r\n");
    EXPECT_EQ(received.Commands().size(), 3u);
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

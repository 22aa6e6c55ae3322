/*
 * Tests the viewer's remote control end to end. Each test gets a RemoteControl that runs a TCP
 * server on a port the system picks. The test thread stands in for the user-interface thread: it
 * calls DeliverAll whenever the installed waker fires, and otherwise every 20 ms. Commands arrive
 * by TCP exchange or by mail slot. Each is logged through OnLogLine and counted, and some are
 * posted as kRemoteRequestId messages, which the fixture records as Request values. The cases
 * check the wording of the log, peer filtering, the hundred-line log limit, the disabled-request
 * texts and a load of concurrent connections.
 */
#include "remote/remotecontrol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "remotetestsupport.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using test::Exchange;

// One request as it reaches the message center: Code comes from LParam, WParam is kept as is, and
// Path is set only when the payload held a string.
struct Request {
    uint32_t Code;
    uint32_t WParam;
    std::optional<std::string> Path;
};

// The test thread plays the user-interface thread: it delivers what the server threads
// and the slot reader hand over, and records the requests reaching the message center.
class RemoteControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before StartTcpServer, so that a hand-over from any server thread wakes the
        // test thread; without a wake, DeliverUntil still polls every 20 ms.
        m_remote.InstallWaker(m_waker.Waker());
        m_remote.OnLogLine = [this](const std::string& line) { m_transcript.push_back(line); };
        m_remote.MessageCenter().OnMessage = [this](KvMessage& m) {
            // Other message ids return early, so only remote requests end up in m_requests.
            if (m.Msg != kRemoteRequestId) {
                return;
            }
            Request request{m.LParam, m.WParam, std::nullopt};
            // The pointer form of any_cast yields null when the payload holds no string, and Path
            // then stays empty, as it does for the refresh and quit cases below.
            if (auto* path = std::any_cast<std::string>(&m.Payload)) {
                request.Path = std::move(*path);
            }
            m_requests.push_back(request);
        };
        // Port 0 lets the system choose a free port; TcpPort() returns the chosen one, and every
        // Exchange uses it.
        ASSERT_TRUE(m_remote.StartTcpServer(0));
    }

    bool DeliverUntil(const std::function<bool()>& done) {
        // Each round runs DeliverAll and then checks done; the helper gives up after its
        // ten-second default and returns false.
        return m_waker.DeliverUntil([this] { return m_remote.DeliverAll(); }, done);
    }

    // One TCP exchange, then delivery until the viewer has counted it.
    std::optional<std::string> Command(const std::string& text) {
        // The count is taken before sending because it rises only once DeliverAll has run the
        // command on this thread. Waiting until it passes this mark means the transcript and the
        // requests already hold this command. An unanswered HELLO is still counted, so the wait
        // also ends for it.
        const int32_t before = m_remote.RemoteControlCount();
        auto reply = Exchange(m_remote.TcpPort(), text);
        EXPECT_TRUE(DeliverUntil([&] { return m_remote.RemoteControlCount() > before; })) << text;
        return reply;
    }

    std::vector<std::string> LogLines() const {
        const auto& lines = m_remote.Log().Lines();
        // Copies the log into a vector, so that whole logs compare with EXPECT_EQ.
        return {lines.begin(), lines.end()};
    }

    // Declared first, so that the private runtime folder exists before m_remote is built and is
    // removed only after m_remote is destroyed; this keeps each test's mail slots apart.
    test::PrivateRuntimeFolder m_runtime;
    test::TestWaker m_waker;
    RemoteControl m_remote;
    std::vector<std::string> m_transcript;
    std::vector<Request> m_requests;
};

TEST_F(RemoteControlTest, StartUpIsLogged) {
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{"TCP/IP server open", "     Ok.  TCP/IP server active"}));
    RemoteControl second;
    // The port the fixture already holds cannot be bound again, and the log adds the system's
    // error text as a third line.
    EXPECT_FALSE(second.StartTcpServer(m_remote.TcpPort()));
    const auto& failed = second.Log().Lines();
    ASSERT_EQ(failed.size(), 3u);
    EXPECT_EQ(failed[1], "     Failed.  TCP/IP server inactive!");
    EXPECT_EQ(failed[2], "    Address already in use");
    EXPECT_FALSE(m_remote.IsUnderRemoteControl()) << "no command yet: closing asks nothing";
}

// Settings that open the server beyond this machine are said in the log, and so is what
// in them cannot be honoured.
TEST_F(RemoteControlTest, ListenAndPeerSettingsAreLogged) {
    RemoteControl wider;
    ASSERT_TRUE(wider.StartTcpServer(0, "127.0.0.3", "10.0.0.0/8 nonsense, ::1"));
    const std::string port = std::to_string(wider.TcpPort());
    EXPECT_EQ(std::vector<std::string>(wider.Log().Lines().begin(), wider.Log().Lines().end()),
              (std::vector<std::string>{
                  "TCP/IP server open",
                  "    Remote Allowed Peers: 'nonsense' is no address or network; left out",
                  "     Ok.  TCP/IP server active",
                  "    Listening on 127.0.0.3 port " + port + "; allowed peers: 10.0.0.0/8 ::1/128",
              }));

    RemoteControl unknown;
    // A host name is not resolved; only a numeric address can be listened on.
    EXPECT_FALSE(unknown.StartTcpServer(0, "my-host"));
    EXPECT_EQ(unknown.Log().Lines().back(), "    cannot listen on 'my-host': not an address");
}

TEST_F(RemoteControlTest, RefusedPeersAreLoggedButNotCounted) {
    RemoteControl guarded;
    test::TestWaker waker;
    guarded.InstallWaker(waker.Waker());
    ASSERT_TRUE(guarded.StartTcpServer(0, "", "127.0.0.1"));
    TcpClient stranger;
    stranger.SetLocalAddress("127.0.0.2");
    ASSERT_TRUE(stranger.Connect("127.0.0.1", guarded.TcpPort(), 5s));
    ASSERT_TRUE(stranger.Send("QUIT\n\n"));
    // The refused peer sees its connection closed with nothing sent back.
    EXPECT_EQ(stranger.ReceiveUntilClosed(5s).value_or(""), "");
    EXPECT_TRUE(waker.DeliverUntil([&] { return guarded.DeliverAll(); },
                                   [&] { return guarded.Log().Lines().size() == 3; }));
    EXPECT_EQ(guarded.Log().Lines().back(), "Refused connection from 127.0.0.2");
    // A refused connection is logged but never counted.
    EXPECT_EQ(guarded.RemoteControlCount(), 0);
}

TEST_F(RemoteControlTest, TcpCommandsAreLoggedCountedAndPosted) {
    struct Case {
        std::string sent;
        std::string reply;
        std::vector<std::string> lines;
        std::optional<Request> request;
    };
    // Each case gives the bytes sent, the exact reply, the log lines added and the request posted,
    // if any. Command words match in any letter case and CRLF line ends are accepted. Unknown
    // HELLO gets no reply and posts nothing, and ack answers without posting.
    const Case cases[] = {
        {"refresh\n\n",
         "ACK\r\n",
         {"refresh()"},
         Request{kRequestRefresh, kRefreshRequestParam, {}}},
        {"PLOT\nC:\\data\\run7.bdd\n",
         "ACK\r\n",
         {"PLOT(C:\\data\\run7.bdd)", "    Plotting data set"},
         Request{kRequestPlot, 0, "C:\\data\\run7.bdd"}},
        {"HELLO\nx\n", "", {"HELLO(x)"}, std::nullopt},
        {"ack\n\n", "ACK\r\n", {"ack()", "    Sending Acknowledgment"}, std::nullopt},
        {"Quit\r\nnow\r\n",
         "ACK\r\n",
         {"Quit(now)", "    Terminating Korvane"},
         Request{kRequestQuit, 0, {}}},
    };
    int32_t count = 0;
    for (const Case& c : cases) {
        m_transcript.clear();
        m_requests.clear();
        EXPECT_EQ(Command(c.sent), c.reply) << c.sent;
        EXPECT_EQ(m_transcript, c.lines) << c.sent;
        EXPECT_EQ(m_remote.RemoteControlCount(), ++count) << "every command counts, known or not";
        ASSERT_EQ(m_requests.size(), c.request ? 1u : 0u) << c.sent;
        if (c.request) {
            EXPECT_EQ(m_requests[0].Code, c.request->Code);
            EXPECT_EQ(m_requests[0].WParam, c.request->WParam);
            EXPECT_EQ(m_requests[0].Path, c.request->Path);
        }
    }
    EXPECT_TRUE(m_remote.IsUnderRemoteControl());
    // Only the one refresh case moves the panel text and RefreshCount; PLOT and Quit leave them
    // alone.
    EXPECT_EQ(m_remote.ServerPanelText(), "Refreshed: 1");
    EXPECT_EQ(m_remote.RefreshCount(), 1);
}

TEST_F(RemoteControlTest, LogKeepsTheLatestHundredLines) {
    // With the two start-up lines there are 152 lines in all, one per REFRESH; keeping the latest
    // 100 drops both start-up lines and REFRESH(0) to REFRESH(49).
    for (int i = 0; i < 150; ++i) {
        Command("REFRESH\n" + std::to_string(i) + "\n");
    }
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_EQ(lines.front(), "REFRESH(50)");
    EXPECT_EQ(lines.back(), "REFRESH(149)");
    EXPECT_EQ(m_remote.ServerPanelText(), "Refreshed: 150");
}

TEST_F(RemoteControlTest, MailSlotCommandsRunTheSameTable) {
    // An empty slot name opens nothing and logs nothing, so the log still holds only its two
    // start-up lines.
    EXPECT_FALSE(m_remote.OpenMailSlotServer(""));
    EXPECT_EQ(LogLines().size(), 2u) << "no slot name: nothing opened, nothing logged";
    ASSERT_TRUE(m_remote.OpenMailSlotServer("Korvane"));
    EXPECT_EQ(LogLines().back(), "Mail slot server Korvane opened ok");

    RemoteControl second;
    EXPECT_FALSE(second.OpenMailSlotServer("Korvane"));
    EXPECT_EQ(second.Log().Lines().back(), "Mail slot server Korvane open failure");

    TKvMailSlot client;
    ASSERT_TRUE(client.OpenClient("Korvane"));
    m_transcript.clear();
    // A mail slot message carries command and argument on one line, split at the first blank, so
    // the path keeps its inner blank.
    ASSERT_TRUE(client.Write("HELLO there"));
    ASSERT_TRUE(client.Write("PLOT c:\\data\\run 7.bdd"));
    ASSERT_TRUE(client.Write("refresh"));
    // Waits for the PLOT and refresh requests; the HELLO sent before them is dropped without a log
    // line, a count or a request.
    ASSERT_TRUE(DeliverUntil([&] { return m_requests.size() == 2; }));
    EXPECT_EQ(m_transcript, (std::vector<std::string>{"PLOT(c:\\data\\run 7.bdd)",
                                                      "    Plotting data set", "refresh()"}));
    EXPECT_EQ(m_remote.RemoteControlCount(), 2) << "the stranger's message does not count";
    EXPECT_EQ(m_requests[0].Path, "c:\\data\\run 7.bdd");
    EXPECT_EQ(m_requests[1].Code, kRequestRefresh);
}

TEST(RemoteControl, DisabledRequestsAreNamed) {
    EXPECT_EQ(RemoteControl::DisabledRequestText(kRequestRefresh), "Refresh: Disabled");
    EXPECT_EQ(RemoteControl::DisabledRequestText(kRequestPlot), "Replot: Disabled");
    EXPECT_EQ(RemoteControl::DisabledRequestText(kRequestQuit), "Terminate: Disabled");
    // A code outside the three known requests gets the Unknown text.
    EXPECT_EQ(RemoteControl::DisabledRequestText(7), "Unknown: Ignored");
}

// 1,000 commands over 64 concurrent connections: every recognised one is answered,
// every one is counted, the log holds the last 100 lines, and no thread is left behind.
TEST_F(RemoteControlTest, LoadOfConcurrentConnections) {
    constexpr int kClients = 64;
    constexpr int kCommands = 1000;
    const std::size_t baseline = test::ThreadCount();
    std::atomic<int> next{0};
    std::atomic<int> wrongReplies{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        // All threads share the atomic next, so each index from 0 to 999 is sent by exactly one
        // client.
        clients.emplace_back([&] {
            for (int i = next++; i < kCommands; i = next++) {
                // The word cycles with i % 4, giving 250 of each: REFRESH and PLOT post requests
                // (500 in all), ACK only answers, and HELLO gets no reply.
                static const char* const kWords[] = {"REFRESH", "PLOT", "ACK", "HELLO"};
                const std::string word = kWords[i % 4];
                const auto reply =
                    Exchange(m_remote.TcpPort(), word + "\n/run/" + std::to_string(i) + "\n");
                if (reply != (word == "HELLO" ? "" : "ACK\r\n")) {
                    ++wrongReplies;
                }
            }
        });
    }
    // Delivery runs on this thread while the clients are still sending; the count reaches 1000
    // only after every command has been delivered here.
    EXPECT_TRUE(DeliverUntil([&] { return m_remote.RemoteControlCount() == kCommands; }));
    for (auto& client : clients) {
        client.join();
    }
    EXPECT_EQ(wrongReplies, 0);
    EXPECT_EQ(m_remote.RemoteControlCount(), kCommands);
    EXPECT_EQ(m_remote.RefreshCount(), kCommands / 4);
    EXPECT_EQ(m_requests.size(), static_cast<std::size_t>(kCommands / 2));

    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 100u);
    // OnLogLine fills the transcript in the same order as the log, so the 100 lines kept must
    // equal the transcript's last 100.
    EXPECT_TRUE(std::equal(lines.begin(), lines.end(), m_transcript.end() - 100));
    // The baseline was taken with the server already running, so an equal count means no thread
    // started for a connection outlived the load.
    EXPECT_EQ(test::ThreadCount(), baseline);
}

}  // namespace
}  // namespace korvane

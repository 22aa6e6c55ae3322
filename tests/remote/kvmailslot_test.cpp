/*
 * Tests the named local mail slot, which is a datagram socket kept in a private per-user folder
 * under the test's runtime folder. A server opened under a name receives messages that clients
 * send under the same name. The fixture wires the server's OnMessage into a list and hands it a
 * test waker. Each test then calls DeliverPending through DeliverUntilCount until enough messages
 * have arrived. The static header helpers are checked on their own: AddHeader prefixes computer,
 * user and time stamp, and RemoveHeader splits them off again.
 */
#include "remote/kvmailslot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/localdatagram.h"
#include "platform/systemnames.h"
#include "remotetestsupport.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Copy of the arguments of one OnMessage call; Length is the length argument as passed, not
// Data.size().
struct Delivered {
    std::string Data;
    std::string User;
    std::string Computer;
    std::size_t Length = 0;
};

class MailSlotTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_server.SetWaker(m_waker.Waker());
        // Records every delivery in arrival order; the sender check shows the callback gets the
        // server object itself.
        m_server.OnMessage = [this](TKvMailSlot& sender, std::string_view message,
                                    const std::string& user, const std::string& computer,
                                    std::size_t length) {
            EXPECT_EQ(&sender, &m_server);
            m_delivered.push_back({std::string(message), user, computer, length});
        };
    }

    // Lets the waker drive DeliverPending until at least count messages were recorded; tests
    // assert on its result.
    bool DeliverUntilCount(std::size_t count) {
        return m_waker.DeliverUntil([this] { return m_server.DeliverPending(); },
                                    [&] { return m_delivered.size() >= count; });
    }

    // The slot folder and its .slot socket live in this subfolder of the private runtime folder.
    fs::path Folder() const { return m_runtime.Path() / "korvane"; }

    // Declared before m_server, so it is constructed before the server and destroyed after it.
    test::PrivateRuntimeFolder m_runtime;
    test::TestWaker m_waker;
    TKvMailSlot m_server{"Korvane"};
    std::vector<Delivered> m_delivered;
};

TEST_F(MailSlotTest, ClientMessageReachesOnMessageWithTheSendersNames) {
    ASSERT_TRUE(m_server.OpenServer());
    TKvMailSlot client;
    ASSERT_TRUE(client.OpenClient("Korvane"));
    ASSERT_TRUE(client.Write("PLOT c:\\data\\run7.bdd"));
    ASSERT_TRUE(client.Write("refresh"));
    ASSERT_TRUE(DeliverUntilCount(2));
    EXPECT_EQ(m_delivered[0].Data, "PLOT c:\\data\\run7.bdd");
    // 21 is the payload alone: "PLOT " is 5 characters and the path c:\data\run7.bdd is 16, so no
    // header bytes are counted.
    EXPECT_EQ(m_delivered[0].Length, 21u);
    EXPECT_EQ(m_delivered[0].User, client.UserName());
    EXPECT_EQ(m_delivered[0].Computer, client.ComputerName());
    EXPECT_EQ(m_delivered[1].Data, "refresh");

    // Names of 16 characters or more are left out of the header.
    const std::string host = HostName();
    // A 15-character host name is passed through unchanged; a 16-character one yields an empty
    // computer name.
    EXPECT_EQ(client.ComputerName(), host.size() < 16 ? host : "");
    EXPECT_FALSE(client.UserName().empty());
}

TEST_F(MailSlotTest, OneServerPerName) {
    ASSERT_TRUE(m_server.OpenServer());
    // Opening a second time on the same object fails as well, not only from another object.
    EXPECT_FALSE(m_server.OpenServer()) << "already serving";
    TKvMailSlot second("Korvane");
    EXPECT_FALSE(second.OpenServer());
    TKvMailSlot other("Other");
    EXPECT_TRUE(other.OpenServer());

    EXPECT_TRUE(m_server.CloseServer());
    EXPECT_TRUE(second.OpenServer()) << "the name is free again";
}

TEST_F(MailSlotTest, ClientWithoutServerFailsAndHoldsNothing) {
    TKvMailSlot client;
    EXPECT_FALSE(client.OpenClient("Korvane"));
    // A failed client open must not leave the server's lock held, or a later OpenServer under the
    // name could be blocked.
    EXPECT_FALSE(ExclusiveFileLock::IsHeld((Folder() / "Korvane.lock").string()));
    EXPECT_FALSE(client.Write("REFRESH")) << "no client open";

    ASSERT_TRUE(m_server.OpenServer());
    m_server.CloseServer();
    EXPECT_FALSE(client.OpenClient("Korvane")) << "closed servers do not listen";
    // The explicit local-machine form also fails while no server listens.
    EXPECT_FALSE(client.OpenClient(".", "Korvane"));
    ASSERT_TRUE(m_server.OpenServer());
    EXPECT_TRUE(client.OpenClient("Korvane"));
}

TEST_F(MailSlotTest, OnlyThisMachineIsReachable) {
    ASSERT_TRUE(m_server.OpenServer());
    TKvMailSlot client;
    EXPECT_TRUE(client.OpenClient(".", "Korvane"));
    EXPECT_TRUE(client.OpenClient(HostName(), "Korvane"));
    EXPECT_FALSE(client.OpenClient("acquisition-pc", "Korvane"));
    EXPECT_FALSE(client.OpenClient(".", "Nobody"));
}

TEST_F(MailSlotTest, SlotNamesCannotLeaveThePrivateFolder) {
    // Empty, dot names and anything with a slash would resolve outside the slot folder, so all
    // three open paths refuse them.
    for (const char* name : {"", ".", "..", "../Korvane", "a/b", "/tmp/x"}) {
        TKvMailSlot slot(name);
        EXPECT_FALSE(slot.OpenServer()) << name;
        EXPECT_FALSE(slot.OpenClient(name)) << name;
        EXPECT_FALSE(slot.OpenClient(".", name)) << name;
    }
    // "../Korvane" would have put a socket here, one level above the slot folder.
    EXPECT_FALSE(fs::exists(m_runtime.Path() / "Korvane.slot"));
}

TEST_F(MailSlotTest, SlotIsPrivateToTheUser) {
    ASSERT_TRUE(m_server.OpenServer());
    struct stat info {};
    ASSERT_EQ(stat(Folder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((Folder() / "Korvane.slot").c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    m_server.CloseServer();
    EXPECT_FALSE(fs::exists(Folder() / "Korvane.slot"));

    // A folder opened up by someone is closed again; a planted link is refused.
    fs::permissions(Folder(), fs::perms::all);
    ASSERT_TRUE(m_server.OpenServer());
    ASSERT_EQ(stat(Folder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    m_server.CloseServer();

    test::TempFolder elsewhere;
    fs::remove_all(Folder());
    // The slot folder is replaced by a symlink to another folder, and OpenServer must refuse to
    // follow it.
    fs::create_directory_symlink(elsewhere.Path(), Folder());
    EXPECT_FALSE(m_server.OpenServer());
}

TEST_F(MailSlotTest, StaleSocketOfACrashedServerIsReplaced) {
    fs::create_directories(Folder());
    // An ordinary file sits where the socket goes; OpenServer must remove it instead of failing on
    // the occupied path.
    std::ofstream(Folder() / "Korvane.slot") << "left over";
    ASSERT_TRUE(m_server.OpenServer());
    TKvMailSlot client;
    ASSERT_TRUE(client.OpenClient("Korvane"));
    ASSERT_TRUE(client.Write("ACK"));
    EXPECT_TRUE(DeliverUntilCount(1));
}

TEST_F(MailSlotTest, MessagesBeyondTheBufferNeverStallTheReader) {
    ASSERT_TRUE(m_server.OpenServer());
    TKvMailSlot client;
    ASSERT_TRUE(client.OpenClient("Korvane"));
    // The header's length varies by a few characters with the time stamp's digits.
    const std::size_t header = client.AddHeader("").size();
    constexpr std::size_t kSlack = 8;
    // Eight bytes over the limit once the header is added, so Write refuses it before sending.
    EXPECT_FALSE(client.Write(std::string(TKvMailSlot::kMaxMessageSize - header + kSlack, 'x')));

    // Written around the component: too long, and without a header. Both are dropped,
    // and what follows still arrives.
    LocalDatagramSocket raw;
    ASSERT_TRUE(raw.Connect((Folder() / "Korvane.slot").string()));
    // Sent raw, this skips Write's size check, so the reader itself has to discard the oversized
    // datagram.
    const std::string huge = client.AddHeader(std::string(70000, 'y'));
    ASSERT_TRUE(raw.Send(huge.data(), huge.size()));
    // RemoveHeader finds no header here, so the reader drops it.
    ASSERT_TRUE(raw.Send("no header", 9));
    // Eight bytes under the limit: the largest message in this test, and it must arrive whole.
    ASSERT_TRUE(client.Write(std::string(TKvMailSlot::kMaxMessageSize - header - kSlack, 'z')));
    ASSERT_TRUE(client.Write("QUIT"));
    ASSERT_TRUE(DeliverUntilCount(2));
    EXPECT_EQ(m_delivered[0].Length, TKvMailSlot::kMaxMessageSize - header - kSlack);
    EXPECT_EQ(m_delivered[1].Data, "QUIT");
}

TEST_F(MailSlotTest, CloseServerReleasesAReaderWaitingForDelivery) {
    ASSERT_TRUE(m_server.OpenServer());
    TKvMailSlot client;
    ASSERT_TRUE(client.OpenClient("Korvane"));
    ASSERT_TRUE(client.Write("REFRESH"));
    // Polls for up to 500 × 10 ms = 5 s until the reader has taken the datagram into the pending
    // queue.
    for (int i = 0; i < 500 && m_server.PendingCount() == 0; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(m_server.PendingCount(), 1u);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(m_server.CloseServer());
    // CloseServer must not wait for the pending message to be delivered.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(m_server.PendingCount(), 0u);
    m_server.DeliverPending();
    // Messages still pending at close are discarded and never reach OnMessage.
    EXPECT_TRUE(m_delivered.empty());
}

TEST(TKvMailSlot, RemoveHeaderSplitsThreeFields) {
    struct Case {
        std::string message;
        bool valid;
        std::string computer = {}, user = {}, time = {}, data = {};
    };
    // Fields are separated by ';', and any ';' after the third stays in the data.
    const Case cases[] = {
        {"LAB7;jane;45271.5628472222;PLOT c:\\run7.bdd", true, "LAB7", "jane", "45271.5628472222",
         "PLOT c:\\run7.bdd"},
        {";;;", true, "", "", "", ""},
        {"a;b;c;data;with;semicolons", true, "a", "b", "c", "data;with;semicolons"},
        {"a;b;c", false},
        {"REFRESH", false},
        // Only the first 100 bytes are searched for the header.
        {std::string(95, 'h') + ";u;t;x", true, std::string(95, 'h'), "u", "t", "x"},
        {std::string(96, 'h') + ";u;t;x", false},
    };
    // length goes in as the full message size and comes back as the size of the data after the
    // header.
    for (const Case& c : cases) {
        std::size_t length = c.message.size();
        std::string computer, user, time;
        const char* data =
            TKvMailSlot::RemoveHeader(c.message.data(), length, computer, user, time);
        // A nullptr result marks a message without a complete header.
        ASSERT_EQ(data != nullptr, c.valid) << c.message;
        if (c.valid) {
            EXPECT_EQ(computer, c.computer);
            EXPECT_EQ(user, c.user);
            EXPECT_EQ(time, c.time);
            EXPECT_EQ(std::string(data, length), c.data);
        }
    }
}

TEST(TKvMailSlot, AddHeaderNamesSenderAndTime) {
    TKvMailSlot slot;
    const std::string message = slot.AddHeader("ACK");
    std::size_t length = message.size();
    std::string computer, user, time;
    const char* data = TKvMailSlot::RemoveHeader(message.data(), length, computer, user, time);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(computer, slot.ComputerName());
    EXPECT_EQ(user, slot.UserName());
    EXPECT_EQ(std::string(data, length), "ACK");
    // A day count of this century, with the time of day as fraction.
    const double days = std::stod(time);
    EXPECT_GT(days, 45000.0);
    EXPECT_LT(days, 80000.0);
}

TEST(TKvMailSlot, TimeStampCountsDaysSinceTheEndOf1899) {
    // With TZ set to UTC the expected day counts do not shift with the machine's zone; TZ is unset
    // and tzset is called again at the end.
    test::ScopedEnv tz("TZ", "UTC");
    tzset();
    using std::chrono::seconds;
    using std::chrono::system_clock;
    const std::pair<long long, const char*> cases[] = {
        {1702301430, "45271.5628472222"},  // 2023-12-11 13:30:30
        {0, "25569"},                      // 1970-01-01
        {-2209161600, "0"},                // 1899-12-30
        {951825600, "36585.5"},            // 2000-02-29 12:00
    };
    for (const auto& [unixSeconds, text] : cases) {
        // 0 Unix seconds gives 25569 days, and noon on 2000-02-29 gives the half day in 36585.5.
        EXPECT_EQ(TKvMailSlot::TimeStampText(system_clock::time_point(seconds(unixSeconds))), text);
    }
    unsetenv("TZ");
    tzset();
}

}  // namespace
}  // namespace korvane

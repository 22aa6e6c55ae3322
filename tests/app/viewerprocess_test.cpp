// The korvane program driven as a process, the way an acquisition program drives it:
// through the control component's mail slot and the TCP port, offscreen, with its
// settings and slots in private folders.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/tcpclient.h"
#include "remote/kvkorvane.h"
#include "remote/kvmailslot.h"
#include "support/process.h"
#include "support/tempfolder.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_old) {
            setenv(m_name, m_old->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// A TCP port nobody listens on at the moment.
uint16_t FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof address;
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

std::optional<std::string> Exchange(uint16_t port, const std::string& text) {
    TcpClient client;
    if (!client.Connect("127.0.0.1", port, 2s) || !client.Send(text)) {
        return std::nullopt;
    }
    return client.ReceiveUntilClosed(10s);
}

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

bool SlotServed(const std::string& name) {
    TKvMailSlot probe;
    return probe.OpenClient(name);
}

// 2 channels of 1000 16-bit frames.
std::string WriteData(const test::TempFolder& folder, const std::string& name) {
    return folder.Write(name, std::string(4000, '\x01'));
}

// The viewer's world for one test: its settings, slots and port of its own, offscreen.
class ViewerProcess : public ::testing::Test {
protected:
    ViewerProcess()
        : m_port(FreePort()),
          m_runtimeEnv("XDG_RUNTIME_DIR", MakeFolder(m_folder.File("run"))),
          m_configEnv("KORVANE_CONFIG_HOME", m_folder.File("config")),
          m_portEnv("KORVANE_TCP_PORT", std::to_string(m_port)),
          m_displayEnv("QT_QPA_PLATFORM", "offscreen") {}

    void SetUp() override { ASSERT_NE(m_port, 0); }

    static std::string MakeFolder(const std::string& path) {
        mkdir(path.c_str(), 0700);
        return path;
    }
    std::string StoreText() const {
        return test::TempFolder::Read(m_folder.File("config/Zentarel/Korvane.conf"));
    }

    test::TempFolder m_folder;
    const uint16_t m_port;

private:
    ScopedEnv m_runtimeEnv;
    ScopedEnv m_configEnv;
    ScopedEnv m_portEnv;
    ScopedEnv m_displayEnv;
};

TEST_F(ViewerProcess, PlotStartsTheViewerAndLaterReachesItThroughItsSlot) {
    const test::TempFolder& folder = m_folder;
    const uint16_t port = m_port;
    const std::string first = WriteData(folder, "first.bin");
    const std::string second = WriteData(folder, "second.bin");
    // Whatever happens below, the viewer does not outlive the test.
    struct Ender {
        uint16_t port;
        ~Ender() { Exchange(port, "QUIT\n\n"); }
    } ender{port};

    TKvKorvane korvane;
    korvane.SystemOptions().SetServerSlotName("KvProcess");
    korvane.SystemOptions().SetKorvanePath(KORVANE_PROGRAM);
    korvane.SetChannels(2);
    korvane.SetBddFile(first);
    ASSERT_FALSE(SlotServed("KvProcess"));
    ASSERT_TRUE(korvane.Plot());
    EXPECT_TRUE(korvane.Launched());
    // The viewer serves the slot its description names, and its TCP port.
    ASSERT_TRUE(WaitFor([] { return SlotServed("KvProcess"); }));
    EXPECT_EQ(Exchange(port, "ACK\n\n"), std::optional<std::string>("ACK\r\n"));

    // Without a program to start, only the slot can make this plot happen.
    korvane.SetBddFile(second);
    korvane.SystemOptions().SetKorvanePath("");
    ASSERT_TRUE(korvane.Plot());
    EXPECT_TRUE(korvane.Quit());
    EXPECT_FALSE(korvane.Launched());

    // The viewer ends the normal way, remembering the description it showed last.
    const std::string shown = "Ini Filename=" + folder.File("second.bdd") + "\n";
    EXPECT_TRUE(WaitFor([&] {
        return !SlotServed("KvProcess") && StoreText().find(shown) != std::string::npos;
    })) << StoreText();
    EXPECT_FALSE(korvane.Refresh());
}

// Whether the process ended within the time; one that did not is killed.
bool EndsWithin(pid_t pid, std::chrono::seconds limit) {
    int status = 0;
    if (WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit)) {
        return true;
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
}

// PLOT requests that cannot be carried out neither block the viewer nor cost it the
// recording shown: later requests work, and QUIT ends it.
TEST_F(ViewerProcess, PlotsOfWhatCannotBeOpenedBlockNothing) {
    const test::TempFolder& folder = m_folder;
    const uint16_t port = m_port;
    const std::string first = WriteData(folder, "first.bin");
    const std::string good = WriteData(folder, "good.bin");
    const std::string goodDescription = folder.Write("good.bdd", "[Data]\nNumber of Channels=2\n");
    const std::string directory = folder.File("folder");
    mkdir(directory.c_str(), 0700);
    const std::string pipe = folder.File("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);

    const pid_t viewer = test::StartProcess(KORVANE_PROGRAM, {first});
    ASSERT_NE(viewer, 0);
    // Whatever happens below, the viewer does not outlive the test.
    struct Ender {
        pid_t pid;
        ~Ender() {
            if (pid != 0) {
                EndsWithin(pid, 0s);
            }
        }
    } ender{viewer};
    ASSERT_TRUE(WaitFor([&] { return Exchange(port, "ACK\n\n") == "ACK\r\n"; }))
        << "the viewer does not answer";
    for (const std::string& path : {folder.File("missing.bin"), directory, pipe, good}) {
        EXPECT_EQ(Exchange(port, "PLOT\n" + path + "\n"), std::optional<std::string>("ACK\r\n"))
            << path;
    }
    EXPECT_EQ(Exchange(port, "QUIT\n\n"), std::optional<std::string>("ACK\r\n"));
    ender.pid = 0;
    ASSERT_TRUE(EndsWithin(viewer, 30s));

    // The good recording was the last one shown; viewing wrote no description.
    EXPECT_NE(StoreText().find("Ini Filename=" + folder.File("good.bdd") + "\n"), std::string::npos)
        << StoreText();
    EXPECT_EQ(test::TempFolder::Read(goodDescription), "[Data]\nNumber of Channels=2\n");
    EXPECT_FALSE(std::filesystem::exists(folder.File("first.bdd")));
}

}  // namespace
}  // namespace korvane

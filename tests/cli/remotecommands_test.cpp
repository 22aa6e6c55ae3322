/*
 * Runs the CLI binary as a child process for its send and post commands, with the receiving end
 * hosted in the test: a TcpCommandServer whose handler records each command and argument as
 * "command|argument", or a TKvMailSlot whose OnMessage collects whole messages. Each run is judged
 * by exit code, standard output and standard error, then by what the receiving end got.
 * Environment variables the CLI consults are set just around the runs that need them and unset
 * afterwards.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "remote/kvmailslot.h"
#include "remote/tcpcommandserver.h"
#include "support/process.h"
#include "support/tempfolder.h"

namespace korvane {
namespace {

using test::ProcessResult;

// KORVANE_CLI holds the path of the binary under test; the result carries its exit code and both
// output streams.
ProcessResult Cli(const std::vector<std::string>& args) {
    return test::RunProcess(KORVANE_CLI, args);
}

TEST(CliSend, PrintsTheReplyAndExitsOnIt) {
    std::mutex mutex;
    std::vector<std::string> received;
    TcpCommandServer server([&](std::string command, std::string argument) {
        std::lock_guard lock(mutex);
        received.push_back(command + "|" + argument);
        return true;
    });
    // Port 0 asks for any free port; Port() then reports the one bound.
    ASSERT_TRUE(server.Start(0));
    const std::string port = std::to_string(server.Port());

    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out;
    };
    // HELLO reaches the handler yet the CLI exits 1 with no output; an argument holding a newline
    // is refused with 2 and never arrives, so received ends after HELLO|x.
    const Case cases[] = {
        {{"send", "--port", port, "refresh"}, 0, "ACK\n"},
        {{"send", "--host", "127.0.0.1", "--port", port, "PLOT", "/data/run 7.bdd"}, 0, "ACK\n"},
        {{"send", "--port", port, "HELLO", "x"}, 1, ""},
        {{"send", "--port", port, "PLOT", "a\nQUIT"}, 2, ""},
    };
    for (const Case& c : cases) {
        const ProcessResult r = Cli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.back() << r.err;
        EXPECT_EQ(r.out, c.out) << c.args.back();
    }
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(received,
                  (std::vector<std::string>{"refresh|", "PLOT|/data/run 7.bdd", "HELLO|x"}));
    }

    // Taken from the environment when not given; nobody listening is an error.
    {
        setenv("KORVANE_TCP_PORT", port.c_str(), 1);
        const ProcessResult r = Cli({"send", "ACK"});
        unsetenv("KORVANE_TCP_PORT");
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
    server.Stop();
    const ProcessResult r = Cli({"send", "--port", port, "REFRESH"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("no viewer answers"), std::string::npos) << r.err;
}

TEST(CliPost, DropsTheMessageIntoTheViewersSlot) {
    test::TempFolder runtime;
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);

    ProcessResult r = Cli({"post", "Korvane", "REFRESH"});
    EXPECT_EQ(r.exitCode, 1) << "no viewer serves the slot";
    EXPECT_NE(r.err.find("no viewer serves"), std::string::npos) << r.err;

    TKvMailSlot server("Korvane");
    std::vector<std::string> received;
    server.OnMessage = [&](TKvMailSlot&, std::string_view message, const std::string&,
                           const std::string&, std::size_t) { received.emplace_back(message); };
    ASSERT_TRUE(server.OpenServer());
    r = Cli({"post", "Korvane", "PLOT /data/run 7.bdd"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Polls for up to about five seconds, 500 rounds of 10 ms, handing queued messages to
    // OnMessage and stopping at the first.
    for (int i = 0; i < 500 && received.empty(); ++i) {
        server.DeliverPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(received, std::vector<std::string>{"PLOT /data/run 7.bdd"});
    server.CloseServer();
    unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace korvane

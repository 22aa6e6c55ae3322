/*
 * Adds the "send" and "post" subcommands for a running viewer. send connects over TCP and writes
 * the command and its argument as two lines. It reads until the viewer closes, prints the reply
 * and succeeds only when the reply is ACK. post writes one message into a named TKvMailSlot.
 * Options live in shared_ptrs captured by the actions, so the values CLI11 parses into stay alive
 * until an action runs.
 */
#include "cli/remoteclicommands.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "cli/clicommon.h"
#include "platform/tcpclient.h"
#include "remote/kvmailslot.h"
#include "remote/tcpcommandserver.h"

namespace korvane::cli {

namespace {

using namespace std::chrono_literals;

// A viewer answers at once; a port that does not is not a viewer that listens.
constexpr auto kConnectTimeout = 5s;
// The reply is read until the viewer closes the connection, for at most this long.
constexpr auto kReplyTimeout = 10s;

bool IsOneLine(const std::string& text) {
    return text.find_first_of("\r\n") == std::string::npos;
}

struct SendOptions {
    std::string host = "localhost";
    uint16_t port = 0;
    std::string command;
    std::string argument;
};

int RunSend(const SendOptions& options) {
    // Port 0 means --port was not given, since its Range check refuses 0, so the environment's
    // port is used.
    const uint16_t port = options.port != 0 ? options.port : TcpPortFromEnvironment();
    const std::string where = options.host + ":" + std::to_string(port);
    TcpClient client;
    if (!client.Connect(options.host, port, kConnectTimeout)) {
        return DataError("no viewer answers at " + where + ": " + client.LastError());
    }
    // The argument line is sent even when empty, so the viewer always receives two lines.
    if (!client.Send(options.command + "\n" + options.argument + "\n")) {
        return DataError(where + ": " + client.LastError());
    }
    const auto reply = client.ReceiveUntilClosed(kReplyTimeout);
    if (!reply) {
        return DataError(where + ": " + client.LastError());
    }
    std::string text = *reply;
    // Trailing CR and LF are stripped, so "ACK\r\n" compares equal to "ACK".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    if (text.empty()) {
        return DataError("the viewer at " + where + " did not answer \"" + options.command + "\"");
    }
    std::printf("%s\n", text.c_str());
    // Any other non-empty reply is still printed but gives the data-error exit.
    return text == "ACK" ? kExitOk : kExitDataError;
}

int RunPost(const std::string& slot, const std::string& message) {
    TKvMailSlot client;
    if (!client.OpenClient(slot)) {
        return DataError("no viewer serves the slot \"" + slot + "\"");
    }
    if (!client.Write(message)) {
        return DataError("the message could not be sent to \"" + slot + "\"");
    }
    return kExitOk;
}

}  // namespace

void AddRemoteCommands(CLI::App& app, CliContext& context) {
    auto send = std::make_shared<SendOptions>();
    CLI::App* sendCommand = app.add_subcommand(
        "send", "Send one command (REFRESH, PLOT, ACK, QUIT) to a viewer over TCP");
    sendCommand->add_option("--host", send->host, "Host of the viewer")->capture_default_str();
    sendCommand->add_option("--port", send->port, "TCP port (default: KORVANE_TCP_PORT or 4867)")
        ->check(CLI::Range(1, 65535));
    sendCommand->add_option("COMMAND", send->command, "The command word")->required();
    sendCommand->add_option("ARGUMENT", send->argument, "Its argument, e.g. the path for PLOT");
    SetAction(*sendCommand, context, [send, sendCommand] {
        // A line break would smuggle a line of its own into the exchange.
        if (!IsOneLine(send->command) || !IsOneLine(send->argument)) {
            return UsageError(*sendCommand, "COMMAND and ARGUMENT must be single lines");
        }
        return RunSend(*send);
    });

    auto post = std::make_shared<std::pair<std::string, std::string>>();
    CLI::App* postCommand = app.add_subcommand(
        "post", "Drop one message (e.g. \"PLOT /data/run7.bdd\") into a viewer's local slot");
    postCommand->add_option("SLOT", post->first, "The viewer's slot name, e.g. Korvane")
        ->required();
    postCommand->add_option("MESSAGE", post->second, "The message")->required();
    SetAction(*postCommand, context, [post] { return RunPost(post->first, post->second); });
}

}  // namespace korvane::cli

#pragma once
// korvane-cli's commands that talk to a running viewer: "send" (one command over TCP)
// and "post" (one message into the viewer's local slot), for scripts and test benches.

namespace CLI {
class App;
}

namespace korvane::cli {

struct CliContext;

void AddRemoteCommands(CLI::App& app, CliContext& context);

}  // namespace korvane::cli

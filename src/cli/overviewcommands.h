#pragma once
// korvane-cli's "overview": shows, builds or drops the cached overview of a recording.

namespace CLI {
class App;
}

namespace korvane::cli {

struct CliContext;

void AddOverviewCommands(CLI::App& app, CliContext& context);

}  // namespace korvane::cli

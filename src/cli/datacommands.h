#pragma once
// korvane-cli's commands over a data set: "info" (the layout as JSON) and "dump" (the
// decoded samples of one channel).

namespace CLI {
class App;
}

namespace korvane::cli {

struct CliContext;

void AddDataCommands(CLI::App& app, CliContext& context);

}  // namespace korvane::cli

#pragma once
// korvane-cli's analysis commands: "stats" (the statistics strip's figures of a span),
// "analyze" (the Frequency page's figures of one channel) and "summary" (the Summary
// page's figures of every channel), each printed as JSON.

namespace CLI {
class App;
}

namespace korvane::cli {

struct CliContext;

void AddAnalysisCommands(CLI::App& app, CliContext& context);

}  // namespace korvane::cli

#pragma once
// korvane-cli's "sigmf-export": a described recording handed to SigMF tools as
// BASE.sigmf-meta beside BASE.sigmf-data.

namespace CLI {
class App;
}

namespace korvane::cli {

struct CliContext;

void AddSigmfCommands(CLI::App& app, CliContext& context);

}  // namespace korvane::cli

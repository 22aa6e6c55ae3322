#pragma once
// korvane-cli merge: the partial results of neighbouring ranges of a recording (written by
// --partial, on this machine or others) merged into what one run over their union prints.

namespace CLI {
class App;
}

namespace korvane::cli {

struct CliContext;

void AddMergeCommand(CLI::App& app, CliContext& context);

}  // namespace korvane::cli

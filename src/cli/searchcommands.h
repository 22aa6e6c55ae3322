#pragma once
// korvane-cli's continuity searches: "find-break" (the next jump between neighbouring
// samples of at least a threshold) and "find-duplicate" (the next pair of equal
// neighbours smaller than the threshold), printing where they stopped as JSON.

namespace CLI {
class App;
}

namespace korvane::cli {

struct CliContext;

// Exit code of a search that reached the end of the data without a hit.
constexpr int kExitNotFound = 3;

void AddSearchCommands(CLI::App& app, CliContext& context);

}  // namespace korvane::cli

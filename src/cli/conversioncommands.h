#pragma once
// korvane-cli's conversions: "to-text" (a table of every frame's values), "interleave" (a
// plain interleaved copy with its own description) and "from-text" (numbers written as
// samples in the format of a description).

namespace CLI {
class App;
}

namespace korvane::cli {

struct CliContext;

void AddConversionCommands(CLI::App& app, CliContext& context);

}  // namespace korvane::cli

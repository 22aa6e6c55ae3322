#pragma once
// korvane-cli's "spectrogram": one channel's spectrogram in dBFS as .npy, .csv or .png.

namespace CLI {
class App;
}

namespace korvane::cli {

struct CliContext;

void AddSpectrogramCommands(CLI::App& app, CliContext& context);

}  // namespace korvane::cli

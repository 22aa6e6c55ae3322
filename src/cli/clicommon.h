#pragma once
// What every korvane-cli command shares: the exit codes, the way a command hands back its
// result, usage errors, and opening a path as a data set the way the viewer does.

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace CLI {
class App;
}

namespace korvane {

class DataSet;

namespace cli {

constexpr int kExitOk = 0;
// The data cannot be opened or read.
constexpr int kExitDataError = 1;
// The command line is wrong.
constexpr int kExitUsage = 2;

// Filled by the command that ran; main returns it.
struct CliContext {
    int exitCode = kExitOk;
};

// Makes action the body of command: it runs once the whole command line has parsed, and
// what it returns becomes the exit code. Options bound to the action's state must outlive
// the parse, so keep that state in a shared_ptr captured by the action.
void SetAction(CLI::App& command, CliContext& context, std::function<int()> action);

// Prints "korvane-cli: message" and the command's usage on stderr; returns kExitUsage.
int UsageError(const CLI::App& command, const std::string& message);
// Prints "korvane-cli: message" on stderr; returns kExitDataError.
int DataError(const std::string& message);

// Source kinds, as the description's "System" / "Source" key numbers them.
constexpr int kSourceDiskFile = 0;
constexpr int kSourceKinds = 5;

struct OpenedSource {
    std::unique_ptr<DataSet> dataSet;  // open (enabled)
    int source = kSourceDiskFile;
    std::string dataPath;
    std::string descriptionPath;
};

// Opens path as a data set: path names the data file (its description is the file beside
// it with the extension ".bdd") or the description itself (the data file is the ".bin",
// else the ".wav" beside it, else the description's "File Name"). The source kind is
// source when given, else the description's "System" / "Source", else 0. On failure prints
// the reason and returns the exit code; kExitOk on success.
int OpenDataSource(const std::string& path, std::optional<int> source, OpenedSource& opened);

}  // namespace cli
}  // namespace korvane

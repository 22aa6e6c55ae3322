#pragma once
// What every korvane-cli command shares: the exit codes, the way a command hands back its
// result, usage errors, and opening a path as a data set the way the viewer does.

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace CLI {
class App;
class Validator;
}  // namespace CLI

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

// Prints text and a newline on stdout; kExitOk, or kExitDataError when it cannot.
int WriteOutput(const std::string& text);

// Rejects a negative number before it is converted, with a message a person can read.
const CLI::Validator& NotNegative();

// Source kinds, as the description's "System" / "Source" key numbers them.
constexpr int kSourceDiskFile = 0;
constexpr int kSourceKinds = 5;

// How the CLI starts the settings: it never reads or writes the user store, never
// rewrites a description, and opens nothing until a command asks.
void StartCliSettings();

// PATH and --source, which every command over a data set takes.
void AddSourceOptions(CLI::App& command, std::string& path, std::optional<int>& source);
// --source alone, for commands that take their paths otherwise.
void AddSourceKindOption(CLI::App& command, std::optional<int>& source);

struct OpenedSource {
    DataSet* dataSet = nullptr;  // open (enabled); owned by the settings
    int source = kSourceDiskFile;
    std::string dataPath;
    std::string descriptionPath;
};

// Opens path the way the viewer opens a file it is asked to plot: the data file is path
// with ".bin" if that exists, else with ".wav", else path itself; the description is that
// name with ".bdd"; the source kind is source when given, else the description's
// "System" / "Source"; the description's scaling ("Enable Scaling", "Input Span",
// "Dc Offset") is applied. On failure prints the reason, or hands it to refusal when
// given, and returns the exit code; kExitOk on success.
int OpenDataSource(const std::string& path, std::optional<int> source, OpenedSource& opened,
                   std::string* refusal = nullptr);

// The channel asked for, else the description's current channel; a usage error when the
// data has no such channel.
int SelectChannel(const CLI::App& command, const DataSet& data, std::optional<int> asked,
                  int& channel);

// "channel C is out of range: the data has N channel(s)", or nothing when it is not.
std::optional<std::string> ChannelOutOfRange(const DataSet& data, int channel);

// Statistics and figures of nothing are no result: kExitOk when the data set's current
// channel holds samples, else "PATH holds no samples" and kExitDataError.
int RequireSamples(const OpenedSource& opened);
// RequireSamples' message, or nothing when there are samples.
std::optional<std::string> MissingSamples(const OpenedSource& opened);

// A packet source counts what its index holds so far, and reading its last sample indexes
// the next packet of that stream: reads channel until its count stops growing, so that a
// command reaches as far as reading every sample in turn would. Other sources do not grow.
// Leaves channel current.
void IndexAsFarAsReadingGoes(DataSet& data, int channel);

}  // namespace cli
}  // namespace korvane

#pragma once
// What every analysis command shares: the range of frames it reads (--offset K --count N),
// one or several recordings per run (several print as JSON Lines, one line per recording,
// and a recording that fails does not stop the others), and the recording's identity
// that a partial result carries so that merge can tell whether parts belong together.

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/clicommon.h"

namespace CLI {
class App;
}

namespace korvane {

class FrameReader;

namespace cli {

// The range options as given. --span is the older name of --count that stats keeps.
struct RangeOptions {
    std::optional<std::int64_t> offset;
    std::optional<std::int64_t> count;
    std::optional<std::int64_t> span;

    std::optional<std::int64_t> Count() const { return count ? count : span; }
};

// What a command reads when an option is not given.
struct RangeDefaults {
    double offset = 0.0;          // the description's "Current Offset"
    std::optional<double> count;  // the description's "Data Span"; none: to the end
    std::string offsetText = "the description's Current Offset";
    std::string countText = "the description's Data Span";
};

// Adds --offset and --count (and --span, the same as --count, when withSpan), described
// with defaults' texts.
void AddRangeOptions(CLI::App& command, RangeOptions& range, const RangeDefaults& defaults,
                     bool withSpan = false);

// A range counts at most this many frames: what the statistics count in one read. Longer
// ones are read in pieces and their partial results merged.
constexpr std::int64_t kMaxRangeFrames = 4294967295;

// The frames [first, first + frames) of the recording a command reads: from the offset,
// count frames, clipped at the end of the data (dataFrames, the frames of the channel
// read, or of the longest channel). A range that starts at or past the end, holds no
// frames or holds more than kMaxRangeFrames is refused, with the reason.
struct FrameRange {
    std::int64_t first = 0;
    std::int64_t frames = 0;
};
std::optional<FrameRange> ResolveRange(const RangeOptions& options, const RangeDefaults& defaults,
                                       std::int64_t dataFrames, std::string& refusal);

// The paths of the recordings a command reads, --source, and --json-lines.
struct RecordingPaths {
    std::vector<std::string> paths;
    std::optional<int> source;
    bool jsonLines = false;  // a JSON line with the path even for one recording
};
void AddRecordingPaths(CLI::App& command, RecordingPaths& recordings);

// What a command made of one recording: its JSON, or the reason there is none.
struct RecordingOutcome {
    nlohmann::ordered_json json;
    int exitCode = kExitOk;
    std::string message;
    // The path belongs in the JSON even when it is the only one (partial results).
    bool withPath = false;
};
RecordingOutcome Refused(int exitCode, std::string message);

// path as given on the command line, and the recording opened from it.
using RecordingAnalysis =
    std::function<RecordingOutcome(const std::string& path, const OpenedSource& opened)>;

// Opens each recording in turn and analyses it. One path: prints the JSON as it stands,
// or the reason on stderr with the outcome's exit code. Several (or --json-lines): one JSON line
// per recording, its "path" first, then the JSON's members, or when the JSON is no object the JSON
// as arrayKey; a recording that cannot be opened or analysed gets a line with "error" (its reason),
// and the run goes on; the exit code is kExitDataError when any failed.
int RunOverRecordings(const CLI::App& command, const RecordingPaths& recordings,
                      const std::string& arrayKey, const RecordingAnalysis& analyse);

// Prints JSON; figures that are not numbers (NaN samples) as null.
std::string Json(const nlohmann::ordered_json& value);

// How a partial result names its recording: the data file's name (not its folder: hosts
// may mount the same recording in different places), its size, a hash of its first and
// last 64 KiB, the source kind, the frames of the data and the layout its values are
// decoded with (scaling included). Partial results merge only when all of it is equal.
nlohmann::ordered_json RecordingIdentity(const OpenedSource& opened, const FrameReader& reader);

}  // namespace cli
}  // namespace korvane

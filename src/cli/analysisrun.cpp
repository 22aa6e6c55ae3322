/*
 * Shared groundwork for the analysis commands: CLI11 options for the frame range and the recording
 * paths, turning those options into a clipped frame range, running one analysis callback over each
 * recording, and printing the JSON. ResolveRange combines the options with the description's
 * defaults and the data's length, and gives either a FrameRange or the reason for refusing it.
 * RunOverRecordings opens each path through OpenDataSource and hands the opened source to the
 * analysis. It then prints one JSON document, or one JSON line per path. RecordingIdentity names a
 * recording by its file name, size, a hash of both ends of the file, its source kind, its frames
 * and its layout.
 */
#include "cli/analysisrun.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "analysis/spanstatistics.h"
#include "datasource/framereader.h"

namespace korvane::cli {

namespace {

// Validator for --count and --span. It parses the text as a 64-bit integer and accepts it only
// when parsing succeeds and the value is at least 1. CLI11 treats an empty return as valid and any
// other string as the error to show. Because it is static, every command that checks with it
// shares one validator.
const CLI::Validator& Positive() {
    static const CLI::Validator validator(
        [](std::string& text) {
            std::int64_t value = 0;
            return CLI::detail::lexical_cast(text, value) && value >= 1
                       ? std::string()
                       : std::string("must be a whole number of at least 1");
        },
        "AT LEAST 1");
    return validator;
}

// Bytes hashed at each end of the data file for its identity.
constexpr std::streamsize kFingerprintBytes = 64 * 1024;

// FNV-1a, 64 bits: enough to tell two recordings apart, not meant against forgery.
void Hash(std::uint64_t& hash, const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        // Each byte is XORed in before the multiply. The cast to unsigned char keeps bytes above
        // 127 from sign-extending into the high bits of the hash.
        hash ^= static_cast<unsigned char>(bytes[i]);
        hash *= 0x100000001b3u;
    }
}

// The hash of the file's first and last kFingerprintBytes, as 16 hex digits; empty when
// it is no regular file or cannot be read.
std::string Fingerprint(const std::string& path, std::uintmax_t size) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return {};
    }
    std::ifstream file(path, std::ios::binary);
    // The head and the tail feed one running hash, so the result depends on both ends and on their
    // order.
    std::uint64_t hash = 0xcbf29ce484222325u;
    std::vector<char> bytes(static_cast<std::size_t>(kFingerprintBytes));
    const auto hashAt = [&](std::uintmax_t at, std::streamsize count) {
        file.seekg(static_cast<std::streamoff>(at));
        file.read(bytes.data(), count);
        // Only the bytes actually read (gcount) are hashed. A short read returns false, and
        // Fingerprint then gives an empty string rather than a hash of fewer bytes.
        Hash(hash, bytes.data(), static_cast<std::size_t>(file.gcount()));
        return file.gcount() == count;
    };
    const std::streamsize head =
        static_cast<std::streamsize>(std::min<std::uintmax_t>(size, kFingerprintBytes));
    // The tail never starts before the head ends, so no byte is hashed twice. For 100000 bytes the
    // head is 65536 and the tail starts at max(34464, 65536) = 65536 and holds 34464 bytes. For
    // 200000 bytes the tail starts at 134464 and holds 65536 bytes. At 64 KiB or less the tail
    // holds 0 bytes.
    const std::uintmax_t tailAt = std::max<std::uintmax_t>(size - head, head);
    if (!file || !hashAt(0, head) || !hashAt(tailAt, static_cast<std::streamsize>(size - tailAt))) {
        return {};
    }
    char text[17];
    // 16 zero-padded lowercase hex digits; the buffer holds them plus the terminator.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// ordered_json keeps these keys in this fixed order, and the enumerations are written as their
// integer values. Two identities therefore compare equal only when every layout field matches.
nlohmann::ordered_json LayoutJson(const FrameLayout& layout) {
    nlohmann::ordered_json out;
    out["channels"] = layout.channels;
    out["devices"] = layout.devices;
    out["header"] = layout.header;
    out["event_size"] = layout.eventSize;
    out["event_header"] = layout.eventHeader;
    out["element_bytes"] = layout.elementBytes;
    out["sample_bytes"] = layout.sampleBytes;
    out["type"] = static_cast<int>(layout.type);
    out["bits"] = layout.bits;
    out["polarity"] = static_cast<int>(layout.polarity);
    out["big_endian"] = layout.bigEndian;
    out["complex"] = layout.complex;
    out["scaling"] = layout.scalingEnabled;
    out["scale_factor"] = layout.scaleFactor;
    out["dc_offset"] = layout.offset;
    return out;
}

// The last frame is inclusive: first 10 with 5 frames gives "frames 10 to 14".
std::string RangeText(std::int64_t first, std::int64_t frames) {
    return "frames " + std::to_string(first) + " to " + std::to_string(first + frames - 1);
}

}  // namespace

void AddRangeOptions(CLI::App& command, RangeOptions& range, const RangeDefaults& defaults,
                     bool withSpan) {
    command
        .add_option("--offset", range.offset, "First frame (default: " + defaults.offsetText + ")")
        ->check(NotNegative());
    // The pointer is kept so that --span can exclude --count. Giving both is a usage error, and
    // RangeOptions::Count prefers --count in any case.
    CLI::Option* count =
        command
            .add_option("--count", range.count,
                        "Frames from the offset, clipped at the end of the data (default: " +
                            defaults.countText + ")")
            ->check(Positive());
    if (withSpan) {
        command.add_option("--span", range.span, "The same as --count")
            ->check(Positive())
            ->excludes(count);
    }
}

std::optional<FrameRange> ResolveRange(const RangeOptions& options, const RangeDefaults& defaults,
                                       std::int64_t dataFrames, std::string& refusal) {
    FrameRange range;
    range.first = options.offset ? *options.offset : FirstFrame(defaults.offset);
    // A span setting of 2.5 reads 3 frames, as the statistics strip counts it.
    std::int64_t count = std::numeric_limits<std::int64_t>::max();
    if (const std::optional<std::int64_t> given = options.Count()) {
        count = *given;
    } else if (defaults.count) {
        // A non-positive or NaN Data Span becomes 0, and the range is then refused below as
        // holding no samples. The 9.2e18 bound lies below the int64 maximum, so the cast cannot
        // overflow. An infinite span keeps the maximum, which means reading to the end.
        const double span = *defaults.count > 0.0 ? std::ceil(*defaults.count) : 0.0;
        count = span < 9.2e18 ? static_cast<std::int64_t>(span) : count;
    }
    // This is checked before clipping, so dataFrames - first below is always positive. When
    // dataFrames is 0, every range is refused here.
    if (range.first >= dataFrames) {
        refusal = "frame " + std::to_string(range.first) + " is past the end of the data (" +
                  std::to_string(dataFrames) + " frames)";
        return std::nullopt;
    }
    // Example: 1000 data frames, first 900, count 500 → 100 frames.
    range.frames = std::min(count, dataFrames - range.first);
    if (range.frames <= 0) {
        refusal =
            "the range of 0 frames from frame " + std::to_string(range.first) + " holds no samples";
        return std::nullopt;
    }
    if (range.frames > kMaxRangeFrames) {
        refusal = RangeText(range.first, range.frames) + " are more than the " +
                  std::to_string(kMaxRangeFrames) +
                  " frames one read counts: read it in pieces with --offset, --count and "
                  "--partial, and merge them";
        return std::nullopt;
    }
    return range;
}

void AddRecordingPaths(CLI::App& command, RecordingPaths& recordings) {
    command
        .add_option("PATH", recordings.paths,
                    "Data files, or their .bdd descriptions; several print one JSON line each")
        ->required();
    AddSourceKindOption(command, recordings.source);
    command.add_flag("--json-lines", recordings.jsonLines,
                     "One JSON line per recording, with its path, also for one recording (as "
                     "scripts that hand out paths in batches want it)");
}

RecordingOutcome Refused(int exitCode, std::string message) {
    RecordingOutcome outcome;
    outcome.exitCode = exitCode;
    outcome.message = std::move(message);
    return outcome;
}

std::string Json(const nlohmann::ordered_json& value) {
    // Non-finite figures print as null; paths need not be UTF-8 on Linux.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

int RunOverRecordings(const CLI::App& command, const RecordingPaths& recordings,
                      const std::string& arrayKey, const RecordingAnalysis& analyse) {
    // With one path and no --json-lines, OpenDataSource reports its own refusal on stderr. A usage
    // outcome also prints the command's help.
    if (recordings.paths.size() == 1 && !recordings.jsonLines) {
        const std::string& path = recordings.paths.front();
        OpenedSource opened;
        if (const int code = OpenDataSource(path, recordings.source, opened); code != kExitOk) {
            return code;
        }
        RecordingOutcome outcome = analyse(path, opened);
        if (outcome.exitCode != kExitOk) {
            return outcome.exitCode == kExitUsage ? UsageError(command, outcome.message)
                                                  : DataError(outcome.message);
        }
        // The path is prepended only to object results, because a non-object has no members to
        // merge it into.
        if (outcome.withPath && outcome.json.is_object()) {
            nlohmann::ordered_json line = {{"path", path}};
            line.update(outcome.json);
            outcome.json = std::move(line);
        }
        return WriteOutput(Json(outcome.json));
    }

    bool failed = false;
    for (const std::string& path : recordings.paths) {
        nlohmann::ordered_json line = {{"path", path}};
        OpenedSource opened;
        std::string refusal;
        RecordingOutcome outcome;
        // Passing refusal keeps the reason out of stderr, so it becomes this recording's "error"
        // member instead.
        if (OpenDataSource(path, recordings.source, opened, &refusal) != kExitOk) {
            outcome = Refused(kExitDataError, refusal);
        } else {
            outcome = analyse(path, opened);
        }
        if (outcome.exitCode != kExitOk) {
            failed = true;
            line["error"] = outcome.message;
        } else if (outcome.json.is_object()) {
            line.update(outcome.json);
        } else {
            // A result that is not an object, such as an array, is placed under arrayKey next to
            // "path".
            line[arrayKey] = std::move(outcome.json);
        }
        // Each line as soon as it is known: a run over thousands of recordings shows
        // its progress, and what was printed stays when it is stopped.
        if (const int code = WriteOutput(Json(line)); code != kExitOk) {
            return code;
        }
    }
    return failed ? kExitDataError : kExitOk;
}

nlohmann::ordered_json RecordingIdentity(const OpenedSource& opened, const FrameReader& reader) {
    nlohmann::ordered_json identity;
    const std::filesystem::path data(opened.dataPath);
    std::error_code error;
    // The error_code overload avoids an exception. A file whose size cannot be read gets 0 bytes
    // and an empty fingerprint.
    const std::uintmax_t size = std::filesystem::file_size(data, error);
    // Only the file name is used, so the identity does not depend on where the recording is
    // mounted.
    identity["file"] = data.filename().string();
    identity["bytes"] = error ? 0 : size;
    identity["fingerprint"] = error ? std::string() : Fingerprint(opened.dataPath, size);
    identity["source"] = opened.source;
    identity["frames"] = reader.Frames();
    identity["layout"] = LayoutJson(reader.Layout());
    return identity;
}

}  // namespace korvane::cli

#pragma once
// Partial results: what `--partial` prints for one range of a recording, and `merge`, which
// reads the partial results of neighbouring ranges (from other runs, other machines) and
// prints what one run over their union prints. A partial result is one JSON object:
//
//   {"path": ..., "kind": "stats", "format": 1,
//    "recording": {...}, "settings": {...}, "range": {"offset": K, "frames": N},
//    ...the kind's own members}
//
// Parts merge when their kind, format, recording and settings are equal and their ranges
// tile one stretch of frames without overlap or gap, in any order. Each kind is one entry
// of a table: how to read its own members and how to merge and print them.

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/mergeablestatistics.h"

namespace korvane::cli {

constexpr int kPartialFormat = 1;

// Bounds on what merge reads, since partial results are outside input: all inputs
// together, one partial result (a summary of 4096 channels takes under 1 MiB), and the
// parts; within them merge stays within a few hundred MB and seconds.
constexpr std::int64_t kMaxPartialInputBytes = std::int64_t{64} << 20;
constexpr std::size_t kMaxPartialLineBytes = std::size_t{4} << 20;
constexpr std::size_t kMaxParts = 1000000;
constexpr int kMaxPartialDepth = 16;

// A partial result's members common to every kind.
nlohmann::ordered_json PartialEnvelope(std::string_view kind, nlohmann::ordered_json recording,
                                       nlohmann::ordered_json settings, std::int64_t first,
                                       std::int64_t frames);

// One channel's statistics part as partial results carry it: a figure that is not a
// number is written as "nan", "inf" or "-inf", so that each reads back exactly.
nlohmann::ordered_json StatisticsPartJson(int channel, const StatisticsPart& part);

// What stats prints, and the statistics of one column of what summary prints: the one
// place that names them, for a run and for a merge.
nlohmann::ordered_json StatsJson(const StatisticsFigures& figures);
void AddColumnStatistics(nlohmann::ordered_json& column, const StatisticsFigures& figures);

// The kind's own members of one part, read and checked; merged in frame order.
class PartialBody {
public:
    virtual ~PartialBody() = default;
    // Appends the body of the part that follows this one; false, with the reason, when
    // they cannot be merged.
    virtual bool Append(const PartialBody& next, std::string& reason) = 0;
    // What one run over the merged range prints.
    virtual nlohmann::ordered_json Result(const nlohmann::json& settings) const = 0;
};

// Reads partial results one by one, checking each against the first, and merges them.
class PartialMerger {
public:
    // Reads the partial result text, named name in messages ("parts.jsonl:3"); false,
    // with the reason, when it is malformed or does not belong with those read before.
    bool Add(const std::string& name, std::string_view text, std::string& reason);
    // Reads every line of a file of partial results (blank lines skipped).
    bool AddLines(const std::string& name, std::string_view text, std::string& reason);
    // What one run over the union prints; nullopt with the reason when nothing was read
    // or the ranges overlap or leave a gap.
    std::optional<nlohmann::ordered_json> Merge(std::string& reason);

private:
    struct Part {
        std::string name;
        std::int64_t first = 0;
        std::int64_t frames = 0;
        std::unique_ptr<PartialBody> body;
    };

    std::string m_kind;
    nlohmann::json m_recording;
    nlohmann::json m_settings;
    std::vector<Part> m_parts;
};

}  // namespace korvane::cli

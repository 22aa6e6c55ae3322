// The analysis commands over ranges of a recording and over several recordings, their
// partial results, and merge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/tempfolder.h"

namespace korvane {
namespace {

using nlohmann::json;
using test::ProcessResult;
using test::TempFolder;

ProcessResult Cli(const std::vector<std::string>& args) {
    return test::RunProcess(KORVANE_CLI, args);
}

json CliJson(const std::vector<std::string>& args) {
    const ProcessResult r = Cli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.exitCode == 0 ? json::parse(r.out) : json();
}

std::vector<json> JsonLines(const std::string& text) {
    std::vector<json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(json::parse(line));
    }
    return lines;
}

// Writes NAME.bin, frames of channels[c][k], as little-endian 16-bit integers (or IEEE
// floats), and NAME.bdd with a span of 1000 frames from frame 0 and the lines of more;
// returns the data file's path.
std::string WriteRecording(const TempFolder& folder, const std::string& name,
                           const std::vector<std::vector<double>>& channels, bool floats,
                           const std::string& more = "", int span = 1000) {
    std::string bytes;
    for (std::size_t k = 0; k < channels.front().size(); ++k) {
        for (const std::vector<double>& channel : channels) {
            if (floats) {
                const auto value = static_cast<float>(channel[k]);
                char word[4];
                std::memcpy(word, &value, 4);
                bytes.append(word, 4);
            } else {
                const auto value = static_cast<std::int16_t>(channel[k]);
                bytes += static_cast<char>(value & 0xFF);
                bytes += static_cast<char>((value >> 8) & 0xFF);
            }
        }
    }
    folder.Write(
        name + ".bdd",
        "[System]\nSource=0\n[Data]\nNumber of Channels=" + std::to_string(channels.size()) +
            (floats ? "\nData Type=1\nSignificant Bits=32\n" : "\nSignificant Bits=16\n") +
            "Current Offset=0\nData Span=" + std::to_string(span) + "\n" + more);
    return folder.Write(name + ".bin", bytes);
}

// Noise about a mean far from 0 and a slow tone, in counts.
std::vector<double> Counts(std::size_t frames, double mean, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 3.0);
    std::vector<double> values(frames);
    for (std::size_t k = 0; k < frames; ++k) {
        values[k] = std::round(mean + 900.0 * std::sin(0.001 * double(k)) + noise(random));
    }
    return values;
}

// The same number as one run prints it, both null, or within relative of each other.
void ExpectSameFigure(const json& merged, const json& one, double relative,
                      const std::string& what) {
    if (!one.is_number() || !merged.is_number()) {
        EXPECT_EQ(merged, one) << what;
        return;
    }
    const double a = merged.get<double>();
    const double b = one.get<double>();
    EXPECT_LE(std::fabs(a - b), relative * std::max(std::fabs(a), std::fabs(b))) << what;
}

// Exactly the keys of one run; count, extremes and range exactly, mean and deviation within
// 1e-9 relative.
void ExpectMergedIsOneRun(const json& merged, const json& one, const std::string& what) {
    ASSERT_TRUE(merged.is_object()) << what;
    for (const auto& [key, value] : one.items()) {
        if (key == "mean" || key == "sdev") {
            ExpectSameFigure(merged[key], value, 1e-9, what + " " + key);
        } else if (merged.contains(key)) {
            EXPECT_EQ(merged[key], value) << what << " " << key;
        }
    }
}

class PartialResults : public ::testing::Test {
protected:
    // One part of stats (or summary) per range, written to a file each.
    std::vector<std::string> Parts(const std::string& command, const std::string& path,
                                   const std::vector<std::pair<int, int>>& ranges,
                                   const std::vector<std::string>& more = {}) {
        std::vector<std::string> files;
        for (const auto& [offset, count] : ranges) {
            std::vector<std::string> args = {command,
                                             path,
                                             "--partial",
                                             "--offset",
                                             std::to_string(offset),
                                             "--count",
                                             std::to_string(count)};
            args.insert(args.end(), more.begin(), more.end());
            const ProcessResult r = Cli(args);
            EXPECT_EQ(r.exitCode, 0) << r.err;
            files.push_back(m_folder.Write("part" + std::to_string(m_parts++) + ".json", r.out));
        }
        return files;
    }

    ProcessResult Merge(const std::vector<std::string>& files) {
        std::vector<std::string> args = {"merge"};
        args.insert(args.end(), files.begin(), files.end());
        return Cli(args);
    }

    TempFolder m_folder;
    int m_parts = 0;
};

// Ranges of very unequal size, one of one frame, the last asked past the end and clipped
// there, given to merge out of order: the merge prints what one run over the whole prints.
TEST_F(PartialResults, MergeOfUnequalRangesIsOneRunOverTheirUnion) {
    constexpr int kFrames = 10007;
    const std::string path = WriteRecording(
        m_folder, "adc",
        {Counts(kFrames, 2048.0, 1), Counts(kFrames, -300.0, 2), Counts(kFrames, 0.0, 3)}, false,
        "Enable Scaling=1\nInput Span=2000\nDc Offset=0.25\n");
    const std::vector<std::pair<int, int>> ranges = {{4000, 6006}, {0, 1}, {1, 3999}, {10006, 50}};
    for (int channel = 0; channel < 3; ++channel) {
        const std::string c = std::to_string(channel);
        const std::vector<std::string> parts = Parts("stats", path, ranges, {"--channel", c});
        const ProcessResult merged = Merge(parts);
        ASSERT_EQ(merged.exitCode, 0) << merged.err;
        const json one = CliJson(
            {"stats", path, "--channel", c, "--offset", "0", "--count", std::to_string(kFrames)});
        EXPECT_EQ(one["count"], kFrames);
        ExpectMergedIsOneRun(json::parse(merged.out), one, "channel " + c);
        EXPECT_EQ(json::parse(merged.out).size(), one.size());
    }

    // Summary parts carry every channel; the merge has each column's statistics and
    // leaves out the spectrum figures, which describe one FFT frame, not a range.
    const ProcessResult merged = Merge(Parts("summary", path, ranges));
    ASSERT_EQ(merged.exitCode, 0) << merged.err;
    const json columns = json::parse(merged.out);
    const json one =
        CliJson({"summary", path, "--offset", "0", "--count", std::to_string(kFrames)});
    ASSERT_EQ(columns.size(), 3u);
    for (std::size_t c = 0; c < 3; ++c) {
        ExpectMergedIsOneRun(columns[c], one[c], "summary column " + std::to_string(c));
        EXPECT_FALSE(columns[c].contains("snr"));
        EXPECT_EQ(columns[c].size(), 6u);  // channel and the five statistics
    }
}

// Float data with NaN and infinities, in one-frame ranges and in uneven ones whose edges
// fall beside a NaN: the minimum restarts after each NaN and the sums carry the
// infinities exactly as in one run (figures that are not numbers print as null).
TEST_F(PartialResults, NaNAndInfinityMergeAsOneRunTreatsThem) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::vector<double>> cases = {
        {1.5, nan, inf, -2.0, nan, 7.0, 3.0, nan},
        {4.0, -1.0, nan, inf, inf, 2.5, -inf, 8.0},
        {-3.0, 2.0, 9.0, 0.5, nan, inf, 6.0, 1.0},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string path =
            WriteRecording(m_folder, "float" + std::to_string(i), {cases[i]}, true);
        const json one = CliJson({"stats", path, "--offset", "0", "--count", "8"});
        std::vector<std::pair<int, int>> frames;
        for (int k = 0; k < 8; ++k) {
            frames.push_back({k, 1});
        }
        for (const auto& ranges :
             {frames, std::vector<std::pair<int, int>>{{0, 2}, {2, 3}, {5, 3}}}) {
            const ProcessResult merged = Merge(Parts("stats", path, ranges));
            ASSERT_EQ(merged.exitCode, 0) << merged.err;
            ExpectMergedIsOneRun(json::parse(merged.out), one, "case " + std::to_string(i));
        }
    }
}

// Merges that cannot be done say why, name the parts, and print nothing.
TEST_F(PartialResults, RefusedMergesSayWhy) {
    const std::vector<double> tone = Counts(400, 100.0, 5);
    const std::string path = WriteRecording(m_folder, "a", {tone, tone}, false);
    std::vector<double> other = tone;
    other[399] += 1.0;  // the same name, size and layout: only the contents differ
    TempFolder elsewhere;
    const std::string copy = WriteRecording(elsewhere, "a", {other, other}, false);
    const std::string wider =
        WriteRecording(m_folder, "b", {tone, tone}, false, "Enable Scaling=1\nInput Span=10\n");

    const auto first = Parts("stats", path, {{0, 100}})[0];
    const std::string notJson = m_folder.Write("broken.json", "{\"kind\": \"stats\",");
    const std::string deep = m_folder.Write("deep.json", std::string(100000, '[') + "]");
    const std::string run = m_folder.Write("run.json", Cli({"stats", path}).out);
    std::string future = Cli({"stats", path, "--partial", "--offset", "100", "--count", "100"}).out;
    future.replace(future.find("\"format\":1"), 10, "\"format\":9");
    const std::string later = m_folder.Write("future.json", future);
    std::string outside = Cli({"stats", path, "--partial", "--offset", "0", "--count", "100"}).out;
    outside.replace(outside.find("\"offset\":0"), 10, "\"offset\":400");
    const std::string pastTheEnd = m_folder.Write("outside.json", outside);
    // Larger than merge reads: refused before it is read.
    const std::string huge = m_folder.Write("huge.json", "");
    std::filesystem::resize_file(huge, std::uintmax_t{65} << 20);

    struct Case {
        std::vector<std::string> parts;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {{first, Parts("stats", path, {{50, 100}})[0]}, "overlap: frames 50 to 99 are in both"},
        {{first, Parts("stats", path, {{150, 100}})[0]}, "frames 100 to 149 are in no part"},
        {{first, first}, "overlap"},
        {{first, Parts("stats", copy, {{100, 100}})[0]}, "of another recording"},
        {{first, Parts("stats", path, {{100, 100}}, {"--channel", "1"})[0]}, "channel 1 vs 0"},
        {{first, Parts("stats", wider, {{100, 100}})[0]}, "of another recording"},
        {{first, Parts("summary", path, {{100, 100}})[0]}, "a summary result"},
        {{first, notJson}, "not JSON"},
        {{deep}, "nested deeper than"},
        {{run}, "not a partial result"},
        {{first, later}, "format 9"},
        {{pastTheEnd}, "range are missing or malformed"},
        {{first, huge}, "larger than 64 MiB"},
        {{m_folder.File("missing.json")}, "cannot read"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = Merge(c.parts);
        EXPECT_EQ(r.exitCode, 1) << c.reason;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // The reason names the parts.
    const ProcessResult gap = Merge({first, Parts("stats", path, {{300, 100}})[0]});
    EXPECT_NE(gap.err.find(first), std::string::npos) << gap.err;
}

// Partial results of many ranges as JSON Lines, from a file or standard input.
TEST_F(PartialResults, MergeReadsJsonLines) {
    const std::string path = WriteRecording(m_folder, "lines", {Counts(3000, 10.0, 9)}, false);
    std::string lines;
    for (int offset = 0; offset < 3000; offset += 700) {
        lines +=
            Cli({"stats", path, "--partial", "--offset", std::to_string(offset), "--count", "700"})
                .out;
    }
    const std::string file = m_folder.Write("parts.jsonl", lines + "\n\n");
    const json one = CliJson({"stats", path, "--offset", "0", "--count", "3000"});
    ExpectMergedIsOneRun(CliJson({"merge", file}), one, "from a file");

    const ProcessResult fromInput =
        test::RunProcess("/bin/sh", {"-c", std::string(KORVANE_CLI) + " merge - < " + file});
    ASSERT_EQ(fromInput.exitCode, 0) << fromInput.err;
    ExpectMergedIsOneRun(json::parse(fromInput.out), one, "from standard input");
}

// A range is frames [K, K + N) of the recording: clipped at the end of the data, refused
// when it starts past it or holds nothing, and read as if it were the whole recording,
// so that analyze and summary over a range print what they print for a recording that
// holds only those frames (a frame longer than the range is completed with zeros, not
// with the frames after it).
TEST(Ranges, ARangeIsReadAsTheWholeRecording) {
    TempFolder folder;
    std::vector<double> tone(5000);
    std::vector<double> other(5000);
    for (std::size_t k = 0; k < tone.size(); ++k) {
        tone[k] = std::round(8000.0 * std::cos(0.3 * double(k)) + 50.0 * std::cos(0.9 * double(k)));
        other[k] = std::round(3000.0 * std::sin(0.05 * double(k)));
    }
    const std::string whole = WriteRecording(folder, "whole", {tone, other}, false,
                                             "[Graph]\nFFT Points=3\nFFT Window=2\n");
    const int first = 1234;
    for (const int count : {700, 2048}) {
        TempFolder cut;
        const std::string part = WriteRecording(
            cut, "part",
            {std::vector<double>(tone.begin() + first, tone.begin() + first + count),
             std::vector<double>(other.begin() + first, other.begin() + first + count)},
            false, "[Graph]\nFFT Points=3\nFFT Window=2\n", count);
        const std::vector<std::string> range = {"--offset", std::to_string(first), "--count",
                                                std::to_string(count)};
        for (const std::string command : {"stats", "analyze", "summary"}) {
            std::vector<std::string> args = {command, whole};
            args.insert(args.end(), range.begin(), range.end());
            EXPECT_EQ(CliJson(args), CliJson({command, part})) << command << " " << count;
        }
    }

    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"stats", whole, "--offset", "4990", "--count", "100"}, 0, ""},
        {{"stats", whole, "--offset", "5000"}, 1, "frame 5000 is past the end of the data"},
        {{"summary", whole, "--offset", "7000", "--count", "1"}, 1, "past the end"},
        {{"analyze", whole, "--offset", "5000", "--count", "1"}, 1, "past the end"},
        {{"stats", whole, "--count", "0"}, 2, "--count"},
        {{"stats", whole, "--count", "5", "--span", "5"}, 2, "excludes"},
        {{"analyze", whole, "--span", "5"}, 2, "--span"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = Cli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[2] << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(CliJson({"stats", whole, "--offset", "4990", "--count", "100"})["count"], 10);
}

// Several recordings: one JSON line each, its path first, in the order given; one that
// cannot be opened or has no such channel gets its reason, and the others are still read.
TEST(JsonLines, OneLinePerRecordingAndTheReasonOfThoseThatFail) {
    TempFolder folder;
    const std::string a = WriteRecording(folder, "a", {Counts(500, 0.0, 1)}, false);
    const std::string b =
        WriteRecording(folder, "b", {Counts(600, 0.0, 2), Counts(600, 0.0, 3)}, false);
    std::filesystem::create_directory(folder.File("folder.bin"));
    const std::string missing = folder.File("missing.bin");
    const std::vector<std::string> paths = {a, missing, folder.File("folder.bin"), b};

    std::vector<std::string> args = {"stats", "--channel", "1"};
    args.insert(args.end(), paths.begin(), paths.end());
    const ProcessResult r = Cli(args);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::vector<json> lines = JsonLines(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    for (std::size_t i = 0; i < 4; ++i) {
        std::istringstream in(r.out);
        std::string line;
        for (std::size_t k = 0; k <= i; ++k) {
            std::getline(in, line);
        }
        EXPECT_EQ(nlohmann::ordered_json::parse(line).begin().key(), "path");
        EXPECT_EQ(lines[i]["path"], paths[i]);
    }
    EXPECT_NE(lines[0]["error"].get<std::string>().find("channel 1 is out of range"),
              std::string::npos);
    EXPECT_NE(lines[1]["error"].get<std::string>().find("Can't open data source!"),
              std::string::npos);
    EXPECT_TRUE(lines[2].contains("error"));
    EXPECT_EQ(lines[3]["count"], 600);
    json single = CliJson({"stats", b, "--channel", "1"});
    single.erase("path");
    json fromLine = lines[3];
    fromLine.erase("path");
    EXPECT_EQ(fromLine, single);

    // All readable: exit 0; summary's columns under "channels".
    const ProcessResult summary = Cli({"summary", a, b});
    EXPECT_EQ(summary.exitCode, 0) << summary.err;
    const std::vector<json> columns = JsonLines(summary.out);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[1]["channels"], CliJson({"summary", b}));
}

// The manual's GNU parallel recipe as it stands: a recording read in 16 ranges, 4 at a
// time, merged; on this machine's cores, and through parallel's --sshlogin with this
// machine (":") as the host.
TEST(ParallelRecipe, SixteenRangesFourAtATimeMergeAsOneRun) {
    ASSERT_EQ(test::RunProcess("/bin/sh", {"-c", "command -v parallel"}).exitCode, 0)
        << "GNU parallel is missing: scripts/setup.sh installs it";
    TempFolder folder;
    constexpr int kFrames = 20011;
    const std::string path =
        WriteRecording(folder, "long", {Counts(kFrames, 500.0, 4), Counts(kFrames, -20.0, 5)},
                       false, "Enable Scaling=1\nInput Span=5000\n");
    const std::string recipe = std::string(KORVANE_DOCS) + "/cluster/parallel-ranges.sh";
    const std::string cli = std::string("KORVANE_CLI='") + KORVANE_CLI + "' ";

    const ProcessResult stats = test::RunProcess(
        "/bin/sh", {"-c", cli + "bash " + recipe + " " + path + " 16 4 stats --channel 1"});
    ASSERT_EQ(stats.exitCode, 0) << stats.err;
    ExpectMergedIsOneRun(json::parse(stats.out),
                         CliJson({"stats", path, "--channel", "1", "--offset", "0", "--count",
                                  std::to_string(kFrames)}),
                         "stats");

    const ProcessResult summary = test::RunProcess(
        "/bin/sh",
        {"-c", cli + "PARALLEL_HOSTS=4/: bash " + recipe + " " + path + " 16 4 summary"});
    ASSERT_EQ(summary.exitCode, 0) << summary.err;
    const json columns = json::parse(summary.out);
    const json one =
        CliJson({"summary", path, "--offset", "0", "--count", std::to_string(kFrames)});
    ASSERT_EQ(columns.size(), 2u);
    for (std::size_t c = 0; c < 2; ++c) {
        ExpectMergedIsOneRun(columns[c], one[c], "summary " + std::to_string(c));
    }
}

}  // namespace
}  // namespace korvane

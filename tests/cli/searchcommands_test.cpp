/*
 * Runs the CLI's find-break and find-duplicate commands over a six-frame, two-channel file of
 * 16-bit words and reads the JSON object they print, whose found and index fields give the result.
 * A hit exits 0; running off the end exits 3 with index 6, the sample count; bad options exit 2
 * with nothing on standard output, and a missing file exits 1.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/tempfolder.h"

namespace korvane {
namespace {

using test::ProcessResult;
using test::TempFolder;

ProcessResult Cli(const std::vector<std::string>& args) {
    return test::RunProcess(KORVANE_CLI, args);
}

// Two channels of 16-bit words, frame by frame.
std::string Frames16(const std::vector<std::pair<int, int>>& frames) {
    // Each word is written low byte first, channel a before b, so {0x0102, 5} becomes 02 01 05 00.
    std::string bytes;
    for (const auto& [a, b] : frames) {
        for (const int w : {a, b}) {
            bytes += static_cast<char>(w & 0xFF);
            bytes += static_cast<char>((w >> 8) & 0xFF);
        }
    }
    return bytes;
}

TEST(CliSearch, FindsBreaksAndDuplicatesAndSaysWhenTheDataEnded) {
    TempFolder folder;
    // Channel 0: 0, 50, 160, 170, 170, 400; channel 1: 5, 5, 200, 200, 9, 9.
    const std::string data = folder.Write(
        "run.bin", Frames16({{0, 5}, {50, 5}, {160, 200}, {170, 200}, {170, 9}, {400, 9}}));
    const std::string description =
        "[Data]\nNumber of Channels=2\nSignificant Bits=16\nData Polarity=1\nBreak=300\n";
    folder.Write("run.bdd", description);

    struct Case {
        std::vector<std::string> args;
        int exitCode;
        bool found;
        long index;
    };
    // Traced on channel 0: threshold 100 first trips at 2, where 50 rises to 160, and --from 2
    // skips that jump to report the 170 to 400 rise at 5; the default 300 and 1000 exceed every
    // step. For duplicates, 200 reports the equal pair 170, 170 at its second index 4 while 100
    // finds none; on channel 1, 100 reports 5, 5 at 1 and, from 1, passes over 200, 200 to report
    // 9, 9 at 5.
    const Case cases[] = {
        {{"find-break", data, "--threshold", "100"}, 0, true, 2},
        {{"find-break", data, "--threshold", "-100", "--from", "2"}, 0, true, 5},
        {{"find-break", data, "--threshold", "100", "--channel", "1"}, 0, true, 2},
        // The description's "Break" (300) when no threshold is given.
        {{"find-break", data}, 3, false, 6},
        {{"find-break", data, "--threshold", "1000"}, 3, false, 6},
        {{"find-duplicate", data, "--threshold", "200"}, 0, true, 4},
        {{"find-duplicate", data, "--threshold", "100"}, 3, false, 6},
        {{"find-duplicate", data, "--threshold", "100", "--channel", "1"}, 0, true, 1},
        {{"find-duplicate", data, "--threshold", "100", "--channel", "1", "--from", "1"},
         0,
         true,
         5},
        {{"find-duplicate", data, "--threshold", "100", "--from", "5"}, 3, false, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        const ProcessResult r = Cli(c.args);
        ASSERT_EQ(r.exitCode, c.exitCode) << r.err;
        const auto out = nlohmann::json::parse(r.out);
        EXPECT_EQ(out["found"], c.found);
        EXPECT_EQ(out["index"], c.index);
    }
    EXPECT_EQ(TempFolder::Read(folder.File("run.bdd")), description) << "left as it was";
}

TEST(CliSearch, RefusesWhatItCannotSearch) {
    TempFolder folder;
    const std::string data = folder.Write("run.bin", Frames16({{0, 0}, {500, 0}}));
    folder.Write("run.bdd", "[Data]\nNumber of Channels=2\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"find-break", data, "--channel", "2"},
          std::vector<std::string>{"find-break", data, "--threshold", "abc"},
          std::vector<std::string>{"find-break", data, "--threshold", "nan"},
          std::vector<std::string>{"find-duplicate", data, "--from", "-1"}}) {
        SCOPED_TRACE(args.back());
        const ProcessResult r = Cli(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.empty());
        EXPECT_NE(r.err.find("korvane-cli:"), std::string::npos) << r.err;
    }
    const ProcessResult missing = Cli({"find-break", folder.File("absent.bin")});
    EXPECT_EQ(missing.exitCode, 1);
}

}  // namespace
}  // namespace korvane

/*
 * Runs korvane-cli's info and dump commands on small files written into a temporary folder and
 * checks their output and exit codes. Info prints a recording's layout as one JSON object, whether
 * it is given the data file, its ".bdd" description or a bare name. Dump prints one value per
 * line, scaled as the description says unless --raw is given. When a file cannot be opened the
 * exit code is 1; bad arguments give 2 and print the usage text. In both cases standard output
 * stays empty.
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

// Runs the built korvane-cli program named by KORVANE_CLI with the given arguments.
ProcessResult Cli(const std::vector<std::string>& args) {
    return test::RunProcess(KORVANE_CLI, args);
}

// Little-endian 16-bit words: 32767 becomes 0xFF 0x7F and -3 becomes 0xFD 0xFF.
std::string Words16(const std::vector<int>& words) {
    std::string bytes;
    for (const int w : words) {
        bytes += static_cast<char>(w & 0xFF);
        bytes += static_cast<char>((w >> 8) & 0xFF);
    }
    return bytes;
}

TEST(CliInfo, PrintsTheLayoutAsJson) {
    TempFolder folder;
    // 36 bytes: a 4-byte header, 30 data bytes and a 2-byte trailer. Each event is a 2-byte event
    // header plus two 2-byte values, 6 bytes, so 30 / 6 gives the 5 samples checked below.
    const std::string data = folder.Write("run.bin", std::string(4 + 3 * 10 + 2, '\0'));
    const std::string description =
        "[System]\nSource=0\n"
        "[Data]\nHeader Bytes=4\nTrailer Bytes=2\nEvent Header=2\nNumber of Channels=2\n"
        "Significant Bits=12\nData Polarity=0\nBig Endian=1\nSample Rate=1000\nComplex=0\n";
    folder.Write("run.bdd", description);

    // The data path and the description path open the same pair, so both runs must report run.bin
    // as the file.
    for (const std::string& path : {data, folder.File("run.bdd")}) {
        const ProcessResult r = Cli({"info", path});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto info = nlohmann::json::parse(r.out);
        EXPECT_EQ(info["source"], 0);
        EXPECT_EQ(info["file"], data);
        EXPECT_EQ(info["channels"], 2);
        EXPECT_EQ(info["devices"], 1);
        EXPECT_EQ(info["bits"], 12);
        EXPECT_EQ(info["type"], 0);
        EXPECT_EQ(info["polarity"], 0);
        EXPECT_EQ(info["big_endian"], true);
        EXPECT_EQ(info["complex"], false);
        EXPECT_EQ(info["header"], 4);
        EXPECT_EQ(info["trailer"], 2);
        EXPECT_EQ(info["event_header"], 2);
        EXPECT_EQ(info["event_trailer"], 0);
        EXPECT_EQ(info["sample_rate"], 1000.0);
        EXPECT_EQ(info["element_bytes"], 2);
        EXPECT_EQ(info["event_size"], 6);
        EXPECT_EQ(info["samples"], 5);
    }
    // Reading the description must not rewrite it.
    EXPECT_EQ(TempFolder::Read(folder.File("run.bdd")), description) << "left as it was";
}

// The path opens as the viewer opens a file it is asked to plot: the ".bin" beside it,
// else the ".wav", else the path itself, described by the ".bdd" of that name; --source
// overrides the description's kind.
TEST(CliInfo, OpensThePathAsTheViewerDoes) {
    TempFolder folder;
    folder.Write("capture.dat", Words16({1, 2, 3}));
    folder.Write("capture.bdd", "[System]\nSource=2\n[Data]\nSignificant Bits=12\n");
    folder.Write("tone.wav", Words16({1, 2, 3, 4}));
    folder.Write("tone.bdd", "[Data]\nNumber of Channels=2\n");
    struct Case {
        std::vector<std::string> args;
        std::string file;
        int samples;
    };
    // With --source 0, capture.dat is read as itself: 6 bytes of 2-byte values give 3 samples.
    // "tone" and "tone.bdd" both find tone.wav because no tone.bin exists, and its 8 bytes over
    // two channels give 2 samples.
    const std::vector<Case> cases = {
        {{folder.File("capture.dat"), "--source", "0"}, folder.File("capture.dat"), 3},
        {{folder.File("tone")}, folder.File("tone.wav"), 2},
        {{folder.File("tone.bdd")}, folder.File("tone.wav"), 2},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"info"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessResult r = Cli(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto info = nlohmann::json::parse(r.out);
        EXPECT_EQ(info["file"], c.file);
        EXPECT_EQ(info["samples"], c.samples);
    }
    const ProcessResult r = Cli({"info", folder.File("capture.dat"), "--source", "0"});
    // The override changes only the source kind; the bit count still comes from capture.bdd, which
    // stays as it was written.
    EXPECT_EQ(nlohmann::json::parse(r.out)["bits"], 12);
    EXPECT_EQ(TempFolder::Read(folder.File("capture.bdd")),
              "[System]\nSource=2\n[Data]\nSignificant Bits=12\n");
}

TEST(CliDump, PrintsOneExactValuePerSample) {
    TempFolder folder;
    // Two channels of signed 16-bit samples: channel 1 holds 10, -3, 7, 32767. The
    // description's scaling is the viewer's: raw x Input Span / 2^bits + Dc Offset, as a
    // 32-bit float; its data set keys "Scale Factor" and "Offset" give way to it.
    const std::string data = folder.Write("run.bin", Words16({0, 10, 0, -3, 0, 7, 0, 32767}));
    folder.Write("run.bdd",
                 "[Data]\nNumber of Channels=2\nInput Span=2000\nDc Offset=1\n"
                 "Scale Factor=0.1\nOffset=5\n");
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // At 16 bits, 10 × 2000 / 65536 + 1 = 1.30517578125, -3 gives 0.908447265625 and 32767 gives
    // 1000.969482421875. The Scale Factor and Offset keys would have turned 10 into 10 × 0.1 + 5 =
    // 6. Channel 0's raw 0 scales to the offset alone, 1. Offset 3 with count 10 is cut to the one
    // sample left, and offset 4 is the end, so it prints nothing.
    const std::vector<Case> cases = {
        {{"--channel", "1", "--raw"}, "10\n-3\n7\n32767\n"},
        {{"--channel", "1", "--raw", "--offset", "1", "--count", "2"}, "-3\n7\n"},
        {{"--channel", "1", "--raw", "--offset", "3", "--count", "10"}, "32767\n"},
        {{"--channel", "1", "--raw", "--offset", "4"}, ""},
        {{"--channel", "1", "--raw", "--count", "0"}, ""},
        {{"--channel", "1", "--count", "2"}, "1.30517578125\n0.908447265625\n"},
        {{"--channel", "1", "--offset", "3"}, "1000.969482421875\n"},
        {{"--count", "1"}, "1\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"dump", data};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessResult r = Cli(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // The argument count in the message tells which case failed.
        EXPECT_EQ(r.out, c.out) << args.size();
    }

    // With scaling switched off in the description the values are the raw ones.
    const std::string off = folder.Write("off.bin", Words16({10}));
    // Span and offset are present, yet Enable Scaling=0 leaves 10 as 10.
    folder.Write("off.bdd", "[Data]\nEnable Scaling=0\nInput Span=2000\nDc Offset=1\n");
    const ProcessResult r = Cli({"dump", off});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "10\n");
}

TEST(CliDump, PrintsComplexPairsAndUnsignedValues) {
    TempFolder folder;
    // One complex channel: each sample is an I/Q pair printed on one line, separated by a space,
    // so four words give two lines.
    const std::string complexData = folder.Write("iq.bin", Words16({1, -1, 2, -2}));
    folder.Write("iq.bdd", "[Data]\nComplex=1\n");
    ProcessResult r = Cli({"dump", complexData});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "1 -1\n2 -2\n");

    // 32 significant bits with polarity 0 read as unsigned, so four 0xFF bytes print 2^32 - 1 and
    // not -1.
    const std::string wide = folder.Write("u32.bin", std::string(4, '\xFF'));
    folder.Write("u32.bdd", "[Data]\nSignificant Bits=32\nData Polarity=0\n");
    r = Cli({"dump", wide});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "4294967295\n");
}

TEST(Cli, ReportsErrorsWithTheirExitCodes) {
    TempFolder folder;
    // Two words with no description beside them; the cases below expect channel 1 to be out of
    // range for this file.
    const std::string data = folder.Write("run.bin", Words16({1, 2}));
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    // Open failures exit with 1 and quote the system's reason after the path, except with --source
    // 1, where only the path is checked; argument errors exit with 2 and name the bad option.
    const std::vector<Case> cases = {
        {{"info", folder.File("missing.bin")},
         1,
         "Can't open data source! " + folder.File("missing.bin") + ": No such file or directory"},
        {{"dump", folder.Path().string()}, 1, "Is a directory"},
        {{"info", folder.File("missing.tess"), "--source", "3"},
         1,
         "Can't open data source! " + folder.File("missing.tess") + ": No such file or directory"},
        {{"info", folder.File("missing.dat"), "--source", "1"},
         1,
         "Can't open data source! " + folder.File("missing.dat")},
        {{"info", data, "--source", "7"}, 2, "--source"},
        {{"dump", data, "--channel", "1"}, 2, "channel 1 is out of range"},
        {{"dump", data, "--offset", "-1"}, 2, "must not be negative"},
        {{"dump", data, "--count", "x"}, 2, "--count"},
        {{"dump"}, 2, "PATH is required"},
        {{}, 2, "A subcommand is required"},
        {{"convert", data}, 2, "convert"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = Cli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        // Usage errors add the usage text; open errors are one line ending in a single newline.
        if (c.exitCode == 2) {
            EXPECT_NE(r.err.find("Usage:"), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        }
    }
    // A failed open must not leave a description behind for the path.
    EXPECT_FALSE(std::filesystem::exists(folder.File("missing.bdd")));
}

TEST(Cli, HelpGoesToStandardOutput) {
    // --help is a request, not an error, so it exits with 0 and prints to standard output.
    const ProcessResult r = Cli({"dump", "--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("--channel"), std::string::npos);
}

}  // namespace
}  // namespace korvane

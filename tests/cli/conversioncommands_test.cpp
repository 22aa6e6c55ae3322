// korvane-cli's conversions, run as a program on files the tests write.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/tempfolder.h"

namespace korvane {
namespace {

using test::ProcessResult;
using test::TempFolder;

// Runs the built korvane-cli program, whose path comes from KORVANE_CLI, and returns its exit
// code, standard output and standard error for the checks.
ProcessResult Cli(const std::vector<std::string>& args) {
    return test::RunProcess(KORVANE_CLI, args);
}

// Packs each int into two bytes, low byte first, keeping its low 16 bits: -3 becomes 0xFD 0xFF and
// 0x0FFF becomes 0xFF 0x0F.
std::string Words16(const std::vector<int>& words) {
    std::string bytes;
    for (const int w : words) {
        bytes += static_cast<char>(w & 0xFF);
        bytes += static_cast<char>((w >> 8) & 0xFF);
    }
    return bytes;
}

// Two complex channels of 12-bit samples behind an 8-byte header, big-endian.
std::string WriteRecording(const TempFolder& folder) {
    folder.Write("run.bdd",
                 "[System]\nSource=0\n[Data]\nHeader Bytes=8\nNumber of Channels=2\n"
                 "Significant Bits=12\nComplex=1\nBig Endian=1\nSample Rate=5000\n");
    // The eight header bytes are filler that "Header Bytes=8" tells the reader to skip, so
    // conversions must not carry them into their output.
    std::string bytes(8, '\xEE');
    for (const int v : {1, -2, 3, -4, 2047, -2048, 0, 5}) {
        // Each value goes out high byte first, with the high byte masked to the 12 significant
        // bits: -2 becomes 0x0F 0xFE, the 12-bit two's complement of -2. Eight values make two
        // frames of two complex channels.
        bytes += static_cast<char>((v >> 8) & 0x0F);
        bytes += static_cast<char>(v & 0xFF);
    }
    return folder.Write("run.bin", bytes);
}

TEST(CliConversion, ToTextWritesOneLinePerFrameAndKeepsAnExistingFile) {
    TempFolder folder;
    const std::string data = WriteRecording(folder);

    // With "%g," each value prints as itself followed by a comma, and each frame ends its line, so
    // two frames give two lines of four values.
    ProcessResult r = Cli({"to-text", data, "--format", "%g,"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto line = nlohmann::json::parse(r.out);
    EXPECT_EQ(line["output"], folder.File("run.txt"));
    EXPECT_EQ(line["frames"], 2);
    EXPECT_EQ(line["values"], 8);
    EXPECT_EQ(TempFolder::Read(folder.File("run.txt")), "1,-2,3,-4,\n2047,-2048,0,5,\n");

    // Without --force an existing output is refused with exit code 4, and the text from the first
    // run stays unchanged.
    r = Cli({"to-text", data});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_NE(r.err.find("already exists"), std::string::npos) << r.err;
    EXPECT_EQ(TempFolder::Read(folder.File("run.txt")), "1,-2,3,-4,\n2047,-2048,0,5,\n");

    r = Cli({"to-text", data, "--force", "--out", folder.File("other.txt")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The default format prints six decimals with padding; only the first 24 characters of the
    // first line are compared.
    EXPECT_EQ(TempFolder::Read(folder.File("other.txt")).substr(0, 24), "   1.000000   -2.000000 ");
}

TEST(CliConversion, ToTextRefusesFormatsThatCouldMisuseTheFormatter) {
    TempFolder folder;
    const std::string data = WriteRecording(folder);
    // Each format here has no usable floating conversion, more than one, a width taken from the
    // arguments, a huge width, or a conversion for another type; each must fail as a usage error,
    // exit code 2.
    for (const char* format : {"%n", "%s", "%f %f", "%99999f", "%d", "no conversion", "%*f"}) {
        SCOPED_TRACE(format);
        const ProcessResult r = Cli({"to-text", data, "--format", format});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("refused"), std::string::npos) << r.err;
    }
    // Refusal comes before any output is opened, so no run leaves run.txt behind.
    EXPECT_FALSE(std::filesystem::exists(folder.File("run.txt")));
}

// The copy read through its own description gives what the source gives, channel by
// channel.
TEST(CliConversion, InterleavedCopyReadsAsTheSource) {
    TempFolder folder;
    const std::string data = WriteRecording(folder);
    const ProcessResult r = Cli({"interleave", data});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto line = nlohmann::json::parse(r.out);
    EXPECT_EQ(line["output"], folder.File("run_.bin"));
    EXPECT_EQ(line["description"], folder.File("run_.bdd"));
    // 16 bytes are the eight 2-byte values alone: the 8-byte header is not copied.
    EXPECT_EQ(std::filesystem::file_size(folder.File("run_.bin")), 16u);
    for (const char* channel : {"0", "1"}) {
        const ProcessResult source = Cli({"dump", data, "--channel", channel});
        const ProcessResult copy = Cli({"dump", folder.File("run_.bdd"), "--channel", channel});
        ASSERT_EQ(copy.exitCode, 0) << copy.err;
        EXPECT_EQ(copy.out, source.out);
    }
    // run_.bin now exists, so a second run refuses with exit code 4.
    EXPECT_EQ(Cli({"interleave", data}).exitCode, 4);

    // Scaled values are written as they read, and the copy does not scale them again.
    folder.Write("scaled.bdd",
                 "[Data]\nNumber of Channels=2\nEnable Scaling=1\n"
                 "Input Span=2\nDc Offset=0.5\n");
    // Two frames of two channels: channel 0 holds 100 and 3000, channel 1 holds -200 and 4.
    const std::string scaled = folder.Write("scaled.bin", Words16({100, -200, 3000, 4}));
    ASSERT_EQ(Cli({"interleave", scaled}).exitCode, 0);
    for (const char* channel : {"0", "1"}) {
        const ProcessResult source = Cli({"dump", scaled, "--channel", channel});
        const ProcessResult copy = Cli({"dump", folder.File("scaled_.bdd"), "--channel", channel});
        EXPECT_EQ(copy.out, source.out);
        // Channel 0's first raw value is 100, so this shows the source dump is scaled, and the
        // equality above then compares scaled values.
        EXPECT_NE(source.out.substr(0, 4), "100\n");
    }
}

TEST(CliConversion, FromTextWritesTheFormatOfTheDescription) {
    TempFolder folder;
    folder.Write("like.bdd", "[Data]\nSignificant Bits=12\n");
    folder.Write("like.bin", Words16({0}));
    // Commas, semicolons, a letter and a space all separate values, giving 1, 2, 3, 4 and -1.
    const std::string text = folder.Write("values.txt", "1,2;3a4 -1");

    ProcessResult r = Cli({"from-text", text, "--like", folder.File("like.bin")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["values"], 5);
    // -1 is stored in the 12 significant bits as 0x0FFF, leaving the top four bits of the 16-bit
    // word zero.
    EXPECT_EQ(TempFolder::Read(folder.File("values.bin")), Words16({1, 2, 3, 4, 0x0FFF}));

    // values.bin now exists, so the same run refuses with exit code 4.
    r = Cli({"from-text", text, "--like", folder.File("like.bin")});
    EXPECT_EQ(r.exitCode, 4);

    r = Cli({"from-text", folder.File("missing.txt"), "--like", folder.File("like.bin")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("missing.txt"), std::string::npos) << r.err;

    // Without --like there is no format to write in, which is a usage error.
    r = Cli({"from-text", text});
    EXPECT_EQ(r.exitCode, 2);
}

}  // namespace
}  // namespace korvane

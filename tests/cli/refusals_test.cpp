// Descriptions and files the program cannot honour end with a message and exit 1, and
// numbers in a description never make a command run away: each command here runs in a
// child with a limit on its processor time (and, without the address sanitizer, its
// memory), so a runaway shows as a killed process rather than as a slow test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "datasource/packetwriter.h"
#include "support/process.h"
#include "support/tempfolder.h"

namespace korvane {
namespace {

using test::PacketWriter;
using test::PackValues16;
using test::ProcessResult;
using test::TempFolder;

ProcessResult Cli(const std::vector<std::string>& args) {
    test::ProcessLimits limits;
    limits.cpuSeconds = 20;
#if defined(__has_feature)
#if !__has_feature(address_sanitizer)
    limits.addressSpaceBytes = rlim_t{2} << 30;
#endif
#else
    limits.addressSpaceBytes = rlim_t{2} << 30;
#endif
    return test::RunProcessLimited(KORVANE_CLI, args, limits);
}

// A 12-bit tone of 5000 frames with a little noise, as 16-bit words.
std::string Tone(int frames) {
    std::string bytes;
    unsigned noise = 1;
    for (int i = 0; i < frames; ++i) {
        noise = noise * 1103515245u + 12345u;
        const int value =
            static_cast<int>(1500.0 * std::cos(0.2 * i)) + static_cast<int>((noise >> 16) % 5) - 2;
        bytes += static_cast<char>(value & 0xFF);
        bytes += static_cast<char>((value >> 8) & 0xFF);
    }
    return bytes;
}

TEST(CliRefusals, WhatCannotBeOpenedEndsWithItsReason) {
    TempFolder folder;
    const std::string described = "[Data]\nSignificant Bits=12\n";
    struct Case {
        const char* name;
        std::string path;
        std::string message;
    };
    std::vector<Case> cases;
    // A description without its data file: never read as the data.
    folder.Write("r.bdd", described);
    cases.push_back({"only r.bdd", folder.File("r.bin"),
                     "Can't open data source! " + folder.File("r.bin") + ": No such file"});
    cases.push_back({"only r.bdd, named", folder.File("r.bdd"),
                     "Can't open data source! " + folder.File("r.bin") + ": No such file"});
    folder.Write("d.bdd", described);
    std::filesystem::create_directory(folder.File("d.bin"));
    cases.push_back({"a folder named d.bin", folder.File("d.bin"), "Is a directory"});
    folder.Write("l.bdd", described);
    std::filesystem::create_symlink(folder.File("nowhere"), folder.File("l.bin"));
    cases.push_back({"a dangling link", folder.File("l.bin"), "No such file"});
    folder.Write("o.bdd", described);
    std::filesystem::create_symlink(folder.File("o.bin"), folder.File("o.bin"));
    cases.push_back({"a looping link", folder.File("o.bin"), "Too many levels of symbolic links"});
    // A description that exists and cannot be read: not the defaults.
    folder.Write("f.bin", Tone(100));
    std::filesystem::create_directory(folder.File("f.bdd"));
    cases.push_back({"a folder as description", folder.File("f.bin"),
                     "cannot read description " + folder.File("f.bdd") + ": Is a directory"});
    folder.Write("p.bin", Tone(100));
    folder.Write("p.bdd", described);
    std::filesystem::permissions(folder.File("p.bdd"), std::filesystem::perms::none);
    if (::geteuid() != 0) {
        cases.push_back(
            {"a description without read permission", folder.File("p.bin"),
             "cannot read description " + folder.File("p.bdd") + ": Permission denied"});
    }
    // Numbers the data set cannot honour.
    folder.Write("t.bin", Tone(100));
    folder.Write("t.bdd", "[Data]\nData Type=9\n");
    cases.push_back({"Data Type=9", folder.File("t.bin"), "Data Type=9 is not a data type"});
    folder.Write("c.bin", Tone(500));
    folder.Write("c.bdd", "[Data]\nNumber of Channels=2147483647\n");
    cases.push_back(
        {"Number of Channels=2147483647", folder.File("c.bin"), "Number of Channels=2147483647"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* command : {"info", "dump", "analyze"}) {
            const ProcessResult r = Cli({command, c.path});
            EXPECT_EQ(r.exitCode, 1) << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "");
        }
    }
    // Nothing was written beside any of them.
    EXPECT_FALSE(std::filesystem::exists(folder.File("r.bin")));
    EXPECT_EQ(TempFolder::Read(folder.File("t.bdd")), "[Data]\nData Type=9\n");
}

// An empty recording has no statistics and no figures: exit 1, not numbers of nothing.
TEST(CliRefusals, NoSamplesIsAnError) {
    TempFolder folder;
    const std::string empty = folder.Write("empty.bin", "");
    for (const char* command : {"stats", "analyze", "summary"}) {
        const ProcessResult r = Cli({command, empty});
        EXPECT_EQ(r.exitCode, 1) << command << ": " << r.err;
        EXPECT_NE(r.err.find(empty + " holds no samples"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    const ProcessResult info = Cli({"info", empty});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_EQ(nlohmann::json::parse(info.out)["samples"], 0);
}

// Numbers a description may hold that would make a command run away or analyse nothing;
// each finishes within its limits, with the figures of what the data holds.
TEST(CliRefusals, HostileNumbersFinishWithinBounds) {
    TempFolder folder;
    const std::string tone = Tone(5000);
    const auto figures = [&](const std::string& name, const std::string& graph,
                             const std::vector<std::string>& extra = {}) {
        const std::string path = folder.Write(name + ".bin", tone);
        folder.Write(name + ".bdd", "[Data]\nSignificant Bits=12\nEnable Scaling=0\n[Graph]\n" +
                                        graph + "FFT Points=5\n");
        std::vector<std::string> args = {"analyze", path};
        args.insert(args.end(), extra.begin(), extra.end());
        const ProcessResult r = Cli(args);
        EXPECT_EQ(r.exitCode, 0) << name << ": " << r.err;
        return std::make_pair(r.exitCode == 0 ? nlohmann::json::parse(r.out) : nlohmann::json(),
                              r.err);
    };
    const auto plain = figures("plain", "").first;
    ASSERT_EQ(plain["points"], 4096);
    ASSERT_GT(plain["snr"].get<double>(), 50.0);

    // Averages beyond the frames that lie in the data are the frames there are: 5000
    // frames hold one frame of 4096 points.
    for (const char* average : {"FFT Average=2\n", "FFT Average=2147483647\n"}) {
        const auto averaged = figures("average", average).first;
        EXPECT_EQ(averaged["snr"], plain["snr"]) << average;
    }
    EXPECT_EQ(figures("option", "", {"--average", "2"}).first["snr"], plain["snr"]);

    // Harmonics beyond half the points find nothing more.
    const auto harmonics = figures("harmonics", "Harmonics=2147483647\n").first;
    EXPECT_EQ(harmonics["harmonic_bins"].size(), 2048u);

    // A band beyond the Nyquist frequency measures nothing: it is found automatically
    // instead, and said.
    const auto [extent, said] = figures("extent", "FFT Left Extent=4096\n");
    EXPECT_NE(said.find("FFT Left Extent=4096 lies beyond the Nyquist frequency"),
              std::string::npos)
        << said;
    EXPECT_EQ(extent["snr"], plain["snr"]);

    // Two billion devices over a packet file: the file is indexed once.
    PacketWriter packets(2);
    for (int p = 0; p < 64; ++p) {
        packets.Packet(1 + p % 2, PackValues16({1, 2, 3, 4}));
    }
    const std::string pkt = folder.Write("devices.pkt", packets.Bytes());
    folder.Write("devices.bdd", "[System]\nSource=2\n[Data]\nNumber of Devices=2147483647\n");
    const ProcessResult info = Cli({"info", pkt});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_EQ(nlohmann::json::parse(info.out)["samples"], 128);
}

// The summary limits its points to the data as the Frequency page and analyze do, so the
// three agree on a recording shorter than the stored FFT length.
TEST(CliRefusals, SummaryLimitsItsPointsToTheData) {
    TempFolder folder;
    const std::string path = folder.Write("short.bin", Tone(1000));
    folder.Write("short.bdd",
                 "[Data]\nSignificant Bits=12\nEnable Scaling=0\n[Graph]\nFFT Points=5\n");
    const ProcessResult summary = Cli({"summary", path});
    const ProcessResult analyze = Cli({"analyze", path});
    ASSERT_EQ(summary.exitCode, 0) << summary.err;
    ASSERT_EQ(analyze.exitCode, 0) << analyze.err;
    const auto column = nlohmann::json::parse(summary.out)[0];
    const auto figures = nlohmann::json::parse(analyze.out);
    EXPECT_EQ(figures["points"], 1024);
    EXPECT_NEAR(column["snr"].get<double>(), figures["snr"].get<double>(), 0.05);
}

}  // namespace
}  // namespace korvane

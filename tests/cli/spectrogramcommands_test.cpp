/*
 * Runs the CLI's spectrogram command on generated two-channel 16-bit data and checks both the JSON
 * line it prints, giving rows, bins, the frequency and time axes and the output path, and the file
 * it writes as .npy, .csv or .png. NpyValues splits a written .npy into header text and floats so
 * the three formats can be compared value for value. The last test covers where output may go:
 * over the input, over existing files, through links, and the temporary files a run leaves.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/tempfolder.h"

namespace korvane {
namespace {

using test::ProcessResult;
using test::TempFolder;

// The output exists and --force was not given.
constexpr int kExitOutputExists = 4;

ProcessResult Cli(const std::vector<std::string>& args) {
    return test::RunProcess(KORVANE_CLI, args);
}

// Two channels of 16-bit words: channel 1 a full-scale tone on bin 16 of 128 points.
std::string TwoChannels(int frames) {
    // Channel 0 is the small ramp n % 7; channel 1 is a cosine of amplitude 32767 completing 16
    // cycles every 128 samples, so a 128-point transform puts it in bin 16. Words are copied in
    // host byte order, four bytes per frame.
    std::string bytes;
    for (int n = 0; n < frames; ++n) {
        const auto tone = static_cast<std::int16_t>(
            std::lround(32767.0 * std::cos(2.0 * std::numbers::pi * 16.0 * n / 128.0)));
        const std::int16_t words[2] = {static_cast<std::int16_t>(n % 7), tone};
        bytes.append(reinterpret_cast<const char*>(words), 4);
    }
    return bytes;
}

// Bytes 8 and 9 hold the header length, low byte first; the floats start right after the header at
// 10 + length, e.g. length 118 puts them at byte 128, and are copied in host byte order.
std::vector<float> NpyValues(const std::string& bytes, std::string& header) {
    const std::size_t length =
        static_cast<unsigned char>(bytes[8]) |
        (static_cast<std::size_t>(static_cast<unsigned char>(bytes[9])) << 8);
    header = bytes.substr(10, length);
    std::vector<float> values((bytes.size() - 10 - length) / 4);
    std::memcpy(values.data(), bytes.data() + 10 + length, values.size() * 4);
    return values;
}

// The three formats carry the same rows: frames at offset + i * step while the whole
// frame lies within the count, one-sided bins, and the JSON line that places them.
TEST(CliSpectrogram, FormatsCarryTheSameRows) {
    TempFolder folder;
    const std::string data = folder.Write("tone.bin", TwoChannels(5000));
    folder.Write("tone.bdd", "[Data]\nNumber of Channels=2\nSample Rate=1000\n");
    const std::vector<std::string> common = {"spectrogram", data,  "--channel", "1",
                                             "--offset",    "100", "--count",   "1000",
                                             "--points",    "128", "--step",    "96"};
    const auto run = [&](const std::string& out) {
        std::vector<std::string> args = common;
        args.insert(args.end(), {"--out", out});
        return Cli(args);
    };
    ProcessResult r = run(folder.File("rows.npy"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto line = nlohmann::json::parse(r.out);
    // 65 bins is 128 / 2 + 1 for real input; the time start is the offset plus half a frame, 164
    // samples at 1000 Hz, so rows sit at frame centres, 96 samples or 0.096 s apart.
    EXPECT_EQ(line["rows"], 10);  // (1000 - 128) / 96 + 1
    EXPECT_EQ(line["bins"], 65);
    EXPECT_EQ(line["frequency_start_hz"], 0.0);
    EXPECT_DOUBLE_EQ(line["frequency_step_hz"].get<double>(), 1000.0 / 128);
    EXPECT_DOUBLE_EQ(line["time_start_s"].get<double>(), (100 + 64) / 1000.0);
    EXPECT_DOUBLE_EQ(line["time_step_s"].get<double>(), 0.096);
    EXPECT_EQ(line["unit"], "dBFS");
    EXPECT_EQ(line["out"], folder.File("rows.npy"));

    std::string header;
    const std::vector<float> npy = NpyValues(TempFolder::Read(folder.File("rows.npy")), header);
    // Only the text up to the closing brace is compared, since padding follows it.
    EXPECT_EQ(header.substr(0, header.find('}') + 1),
              "{'descr': '<f4', 'fortran_order': False, 'shape': (10, 65), }");
    EXPECT_EQ((10 + header.size()) % 64, 0u);
    ASSERT_EQ(npy.size(), 650u);
    for (int row = 0; row < 10; ++row) {
        // Values are row-major, 65 per row; bin 16 is 125 Hz, the full-scale tone near 0 dBFS, and
        // bin 40 lies far from it.
        EXPECT_NEAR(npy[static_cast<std::size_t>(row * 65 + 16)], 0.0, 0.01);  // the tone
        EXPECT_LT(npy[static_cast<std::size_t>(row * 65 + 40)], -100.0f);
    }

    ASSERT_EQ(run(folder.File("rows.csv")).exitCode, 0);
    std::istringstream csv(TempFolder::Read(folder.File("rows.csv")));
    std::vector<float> values;
    std::string text;
    int lines = 0;
    // The CSV holds one line per row with comma-separated cells, and the parsed floats must equal
    // the .npy values exactly.
    for (std::string row; std::getline(csv, row); ++lines) {
        std::istringstream cells(row);
        while (std::getline(cells, text, ',')) {
            values.push_back(std::stof(text));
        }
    }
    EXPECT_EQ(lines, 10);
    EXPECT_EQ(values, npy);

    ASSERT_EQ(run(folder.File("rows.png")).exitCode, 0);
    const std::string png = TempFolder::Read(folder.File("rows.png"));
    // 33 bytes cover the 8-byte signature and the whole IHDR chunk: length, type, 13 bytes of data
    // and CRC.
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\x0a\0\0\0\x41", 8));  // 10 across, 65 up
}

TEST(CliSpectrogram, ComplexRowsStartAtMinusHalfTheRate) {
    TempFolder folder;
    const std::string data = folder.Write("iq.bin", TwoChannels(2000));
    // Complex=1 with the default single channel reads each frame as one I, Q pair, 2000 in all;
    // with no --step, 31 rows matches (2000 - 64) / 64 + 1, frames that do not overlap, and the 64
    // two-sided bins start at minus half of 1000 Hz.
    folder.Write("iq.bdd", "[Data]\nComplex=1\nSample Rate=1000\n");
    const ProcessResult r = Cli({"spectrogram", data, "--points", "64", "--window", "kaiser",
                                 "--alpha", "5", "--out", folder.File("iq.npy")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto line = nlohmann::json::parse(r.out);
    EXPECT_EQ(line["bins"], 64);
    EXPECT_EQ(line["rows"], 31);
    EXPECT_EQ(line["frequency_start_hz"], -500.0);
}

// Nothing is written over a file the command reads, over an existing file without --force,
// or through a link; refusals and wrong options leave no file behind.
TEST(CliSpectrogram, OutputIsWrittenSafely) {
    TempFolder folder;
    const std::string data = folder.Write("tone.bin", TwoChannels(3000));
    const std::string description =
        folder.Write("tone.bdd", "[Data]\nNumber of Channels=2\nSample Rate=1000\n");
    const std::string before = TempFolder::Read(data);
    const auto spectrogram = [&](const std::string& out, bool force) {
        std::vector<std::string> args = {"spectrogram", data, "--points", "128", "--out", out};
        if (force) {
            args.push_back("--force");
        }
        return Cli(args);
    };

    // link.npy names the data file itself, so even with --force the run exits 1; data.npy only
    // holds the same bytes and is refused with 4 as an existing file.
    const std::string copy = folder.Write("data.npy", before);
    std::filesystem::create_symlink(data, folder.File("link.npy"));
    EXPECT_EQ(spectrogram(folder.File("link.npy"), true).exitCode, 1);  // the data itself
    EXPECT_EQ(TempFolder::Read(data), before);
    EXPECT_EQ(spectrogram(copy, false).exitCode, kExitOutputExists);
    EXPECT_EQ(TempFolder::Read(copy), before);

    // A link to another file is replaced by the output; the file it named stays.
    const std::string other = folder.Write("other.txt", "keep me");
    std::filesystem::create_symlink(other, folder.File("out.npy"));
    // A link counts as an existing output, so without --force it is refused.
    EXPECT_EQ(spectrogram(folder.File("out.npy"), false).exitCode, kExitOutputExists);
    // What a killed run left beside the output is removed by the next one.
    const std::string leftover = folder.Write(".out.npy.korvane-tmp-999999999", "half");
    ASSERT_EQ(spectrogram(folder.File("out.npy"), true).exitCode, 0);
    EXPECT_FALSE(std::filesystem::is_symlink(folder.File("out.npy")));
    EXPECT_EQ(TempFolder::Read(other), "keep me");
    EXPECT_FALSE(std::filesystem::exists(leftover));

    // An unknown extension, a 64-point frame with only 10 samples left after offset 2990, 100
    // points, and --alpha without the kaiser window are all refused.
    EXPECT_EQ(spectrogram(folder.File("rows.txt"), false).exitCode, 2);
    const ProcessResult tooShort = Cli({"spectrogram", data, "--offset", "2990", "--points", "64",
                                        "--out", folder.File("short.npy")});
    EXPECT_EQ(tooShort.exitCode, 1);
    EXPECT_NE(tooShort.err.find("no frame"), std::string::npos);
    EXPECT_EQ(Cli({"spectrogram", data, "--points", "100", "--out", folder.File("p.npy")}).exitCode,
              2);
    EXPECT_EQ(Cli({"spectrogram", data, "--alpha", "3", "--out", folder.File("a.npy")}).exitCode,
              2);
    // The listing shows that no refused run left a file behind and that the leftover temporary
    // file is gone.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"data.npy", "link.npy", "other.txt", "out.npy",
                                               "tone.bdd", "tone.bin"}));
    (void)description;
}

}  // namespace
}  // namespace korvane

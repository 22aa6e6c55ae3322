#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>
#include <numeric>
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

// Runs a command that must succeed and parses what it printed.
json CliJson(const std::vector<std::string>& args) {
    const ProcessResult r = Cli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.exitCode == 0 ? json::parse(r.out) : json();
}

// Whole counts of a cosine of `cycles` per 512 frames and a second harmonic.
std::vector<int> Tone(double cycles, double amplitude, double harmonic) {
    std::vector<int> words(2048);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const double angle = 2.0 * std::numbers::pi * cycles * double(i) / 512.0;
        words[i] = static_cast<int>(
            std::lround(amplitude * std::cos(angle) + harmonic * std::cos(2 * angle)));
    }
    return words;
}

// Two 12-bit channels of 2048 frames, in counts; the description picks channel 1, a
// 1000-frame span and a 512-point spectrum without a window.
class SmallRecording : public ::testing::Test {
protected:
    void SetUp() override {
        m_channels = {Tone(37, 1500.0, 15.0), Tone(11, 900.0, 0.0)};
        std::string bytes;
        for (std::size_t i = 0; i < 2048; ++i) {
            for (const std::vector<int>& channel : m_channels) {
                bytes += static_cast<char>(channel[i] & 0xFF);
                bytes += static_cast<char>((channel[i] >> 8) & 0xFF);
            }
        }
        m_path = m_folder.Write("small.bin", bytes);
        m_folder.Write("small.bdd",
                       "[System]\nSource=0\n"
                       "[Data]\nNumber of Channels=2\nSignificant Bits=12\nCurrent Channel=1\n"
                       "Current Offset=0\nData Span=1000\nEnable Scaling=0\nKeep Dc=0\n"
                       "[Graph]\nFFT Points=2\nFFT Window=0\nHarmonics=3\nBinsPerHarmonic=2\n");
    }

    TempFolder m_folder;
    std::vector<std::vector<int>> m_channels;
    std::string m_path;
};

void ExpectStatistics(const json& s, const std::vector<int>& words, std::size_t from,
                      std::size_t count, double fullScale) {
    const auto first = words.begin() + static_cast<std::ptrdiff_t>(from);
    const auto last = first + static_cast<std::ptrdiff_t>(count);
    const auto [low, high] = std::minmax_element(first, last);
    const double mean = std::accumulate(first, last, 0.0) / double(count);
    double squares = 0.0;
    for (auto it = first; it != last; ++it) {
        squares += (*it - mean) * (*it - mean);
    }
    EXPECT_EQ(s["minimum"], *low);
    EXPECT_EQ(s["maximum"], *high);
    EXPECT_EQ(s["delta"], *high - *low);
    EXPECT_NEAR(s["mean"].get<double>(), mean, 1e-9);
    EXPECT_NEAR(s["sdev"].get<double>(), std::sqrt(squares / double(count - 1)), 1e-6);
    EXPECT_NEAR(s["range_db"].get<double>(), 20.0 * std::log10((*high - *low + 1) / fullScale),
                1e-9);
}

TEST_F(SmallRecording, StatsOfTheDescribedSpanOrOfOneGiven) {
    // The description's channel, offset and span; full scale 2^12 counts.
    const json described = CliJson({"stats", m_path});
    EXPECT_EQ(described["count"], 1000);
    ExpectStatistics(described, m_channels[1], 0, 1000, 4096.0);

    // The span stops at the end of the data.
    const json given =
        CliJson({"stats", m_path, "--channel", "0", "--offset", "2000", "--span", "100"});
    EXPECT_EQ(given["count"], 48);
    ExpectStatistics(given, m_channels[0], 2000, 48, 4096.0);
}

TEST_F(SmallRecording, AnalyzeMeasuresACoherentToneAndItsHarmonic) {
    const json a = CliJson({"analyze", m_path, "--channel", "0"});
    EXPECT_EQ(a["points"], 512);
    // A real tone at bin k folds onto bins k and k - 1.
    EXPECT_NEAR(a["fundamental_bin"].get<int>(), 36.5, 0.5);
    ASSERT_EQ(a["harmonic_bins"].size(), 3u);
    EXPECT_NEAR(a["harmonic_bins"][0].get<int>(), 73.5, 0.5);
    EXPECT_EQ(a["extents"].size(), 4u);
    EXPECT_NEAR(a["ideal_snr"].get<double>(), 74.0, 1e-9);
    // The harmonic is 40 dB below the tone; it is also the largest spur.
    EXPECT_NEAR(a["thd_db"].get<double>(), 40.0, 0.3);
    EXPECT_NEAR(a["thd_percent"].get<double>(), 1.0, 0.04);
    EXPECT_NEAR(a["sfdr"].get<double>(), 40.0, 0.3);
    EXPECT_NEAR(a["sinad"].get<double>(), 40.0, 0.3);
    EXPECT_GT(a["snr"].get<double>(), 60.0);
    EXPECT_LT(a["noise_dbfs"].get<double>(), -90.0);
}

// Every option defaults to the description's setting; --points is limited, and the
// offset moved back, as the page limits them for short data.
TEST_F(SmallRecording, AnalyzeOptionsDefaultToTheDescription) {
    const json described = CliJson({"analyze", m_path, "--channel", "0"});
    const json spelled = CliJson({"analyze",
                                  m_path,
                                  "--channel",
                                  "0",
                                  "--offset",
                                  "0",
                                  "--points",
                                  "512",
                                  "--window",
                                  "none",
                                  "--alpha",
                                  "0.01",
                                  "--average",
                                  "1",
                                  "--harmonics",
                                  "3",
                                  "--bins-per-harmonic",
                                  "2",
                                  "--keep-dc",
                                  "0",
                                  "--im",
                                  "0"});
    EXPECT_EQ(spelled, described);

    const json windowed = CliJson({"analyze", m_path, "--channel", "0", "--window", "Blackman"});
    EXPECT_NE(windowed["sinad"], described["sinad"]);
    EXPECT_EQ(
        CliJson({"analyze", m_path, "--channel", "0", "--harmonics", "5"})["harmonic_bins"].size(),
        5u);

    EXPECT_EQ(CliJson({"analyze", m_path, "--points", "4194304"})["points"], 4096);
    EXPECT_EQ(CliJson({"analyze", m_path, "--points", "1024", "--offset", "1900"}),
              CliJson({"analyze", m_path, "--points", "1024", "--offset", "1024"}));
}

// One code path: the summary's columns are what stats and analyze print for each channel
// at the description's settings (one frame, normal mode, real data).
TEST_F(SmallRecording, SummaryAgreesWithStatsAndAnalyze) {
    const json summary = CliJson({"summary", m_path});
    ASSERT_EQ(summary.size(), 2u);
    for (int c = 0; c < 2; ++c) {
        const json& column = summary[static_cast<std::size_t>(c)];
        EXPECT_EQ(column["channel"], c);
        const json stats = CliJson({"stats", m_path, "--channel", std::to_string(c)});
        for (const char* key : {"minimum", "maximum", "delta", "mean", "sdev"}) {
            EXPECT_EQ(column[key], stats[key]) << key;
        }
        const json analyze = CliJson({"analyze", m_path, "--channel", std::to_string(c)});
        for (const char* key : {"ideal_snr", "snr", "sinad", "enob", "sfdr", "thd_percent"}) {
            EXPECT_EQ(column[key], analyze[key]) << key;
        }
        EXPECT_LE(column["range_db"].get<double>(), 0.0);
    }
}

TEST_F(SmallRecording, ErrorsHaveTheirExitCodes) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    const std::vector<Case> cases = {
        {{"stats", m_folder.File("missing.bin")}, 1},
        {{"summary", m_folder.File("missing.bin")}, 1},
        {{"stats", m_path, "--channel", "2"}, 2},
        {{"analyze", m_path, "--channel", "2"}, 2},
        {{"stats", m_path, "--span", "-1"}, 2},
        {{"analyze", m_path, "--points", "1000"}, 2},
        {{"analyze", m_path, "--points", "64"}, 2},
        {{"analyze", m_path, "--points", "8388608"}, 2},
        {{"analyze", m_path, "--window", "flattop"}, 2},
        {{"analyze", m_path, "--average", "0"}, 2},
        {{"analyze", m_path, "--keep-dc", "2"}, 2},
        {{"analyze", m_path, "--im", "yes"}, 2},
        {{"summary", m_path, "--channel", "0"}, 2},
    };
    for (const Case& c : cases) {
        const ProcessResult r = Cli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0] << " " << c.args.back() << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

// A description that asks for more than the machine has (here two billion channels, whose
// summary columns alone would need hundreds of gigabytes) ends the command with a message
// and exit 1, not with an uncaught exception and a core dump.
TEST(CliFailures, WorkTheMachineCannotDoEndsWithAMessage) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    // The sanitizer's operator new ends the process on a refused allocation instead of
    // raising std::bad_alloc, so what is checked here cannot happen under it.
    GTEST_SKIP() << "operator new does not raise under the address sanitizer";
#endif
#endif
    TempFolder folder;
    const std::string data = folder.Write("wide.bin", std::string(64, '\0'));
    folder.Write("wide.bdd", "[Data]\nNumber of Channels=2147483647\n");
    const ProcessResult r = Cli({"summary", data});
    ASSERT_NE(r.exitCode, -1) << "died: " << r.err;
    if (r.exitCode != 0) {
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(r.err.rfind("korvane-cli: ", 0), 0u) << r.err;
    }
}

// The demo recording: four 14-bit channels in mV (2 V span), tones with harmonics and
// noise at known levels.
TEST(CliAnalysisDemo, FiguresOfTheDemoRecording) {
    TempFolder folder;
    const std::string path = folder.File("demo.bin");
    const ProcessResult generated = test::RunProcess(KORVANE_DEMOGEN, {path, "--frames", "65536"});
    ASSERT_EQ(generated.exitCode, 0) << generated.err;

    const json summary = CliJson({"summary", path});
    ASSERT_EQ(summary.size(), 4u);
    // Amplitudes in counts of 2000 mV / 2^14, and the harmonics' combined level.
    const double amplitudes[] = {7300.0, 4000.0, 6000.0, 2000.0};
    const double thdPercent[] = {0.0283, 0.0656, 0.0403, 0.1118};
    for (std::size_t c = 0; c < 4; ++c) {
        const json& column = summary[c];
        EXPECT_EQ(column["channel"], c);
        const double peak = amplitudes[c] * 2000.0 / 16384.0;
        EXPECT_NEAR(column["maximum"].get<double>(), peak, 0.02 * peak) << c;
        EXPECT_NEAR(column["minimum"].get<double>(), -peak, 0.02 * peak) << c;
        EXPECT_NEAR(column["sdev"].get<double>(), peak / std::sqrt(2.0), 0.02 * peak) << c;
        EXPECT_NEAR(column["ideal_snr"].get<double>(), 14 * 6.02 + 1.76, 1e-9);
        EXPECT_NEAR(column["thd_percent"].get<double>(), thdPercent[c], 0.15 * thdPercent[c]) << c;
        EXPECT_GT(column["sinad"].get<double>(), 45.0) << c;
        EXPECT_LT(column["sinad"].get<double>(), column["ideal_snr"].get<double>()) << c;
    }

    // Scaled: the span's full scale is the 2000 mV input span.
    const json stats = CliJson({"stats", path});
    EXPECT_EQ(stats["count"], 10000);
    EXPECT_NEAR(stats["range_db"].get<double>(),
                20.0 * std::log10((stats["delta"].get<double>() + 1.0) / 2000.0), 1e-9);

    // Each tone lies on a bin of a 65536-point spectrum: 659 cycles on channel 0, whose
    // second harmonic sits 72 dB down.
    const json a = CliJson({"analyze", path, "--points", "65536", "--window", "none"});
    EXPECT_EQ(a["points"], 65536);
    EXPECT_NEAR(a["fundamental_bin"].get<int>(), 658.5, 0.5);
    EXPECT_NEAR(a["harmonic_bins"][0].get<int>(), 1317.5, 0.5);
    EXPECT_NEAR(a["sfdr"].get<double>(), 72.0, 1.0);
}

}  // namespace
}  // namespace korvane

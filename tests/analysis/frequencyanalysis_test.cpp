#include "analysis/frequencyanalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "datasource/framereader.h"
#include "recording.h"

namespace korvane {
namespace {

using testing::OpenRecording;
using testing::Recording;
using testing::Tone;

TEST(FrequencyLimits, PointsAndOffsetFitTheData) {
    struct Case {
        int index;
        std::int64_t length;
        int expected;
    };
    const std::vector<Case> cases = {
        {15, 1000, 3},        // 1000 frames allow 1024 points, not more
        {2, 1000, 2},         // a smaller choice stays
        {15, 1024, 4},        // 2^10 frames: up to 2^11 points
        {5, 128, 1},          // 256
        {5, 127, 0},          // 128 at least, however short the data
        {5, 0, 0},            // no data
        {15, 1 << 22, 15},    // 4194304 at most
        {20, 1LL << 40, 15},  // an edited index beyond the list
        {-3, 1 << 20, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LimitPointsIndex(c.index, c.length), c.expected)
            << c.index << " over " << c.length;
    }

    EXPECT_EQ(LimitOffset(100, 5000, 1024), 100);
    EXPECT_EQ(LimitOffset(3976, 5000, 1024), 3976);  // the last frame that fits
    EXPECT_EQ(LimitOffset(4500, 5000, 1024), 3976);
    EXPECT_EQ(LimitOffset(900, 1000, 1024), 0);  // no frame fits: start at 0
    EXPECT_EQ(LimitOffset(12.5, 5000, 1024), 12.5);

    FrequencyOptions options;
    options.pointsIndex = 15;
    options.offset = 990;
    LimitToData(options, 1000);
    EXPECT_EQ(options.Points(), 1024u);
    EXPECT_EQ(options.offset, 0);
}

TEST(FrequencyLimits, StoredExtentsBecomeTruncatedBins) {
    EXPECT_EQ(ExtentBin(0.25, 2048), 512u);
    EXPECT_EQ(ExtentBin(0.30001, 2048), 614u);  // 614.42
    EXPECT_EQ(ExtentBin(0.0, 2048), 0u);
    EXPECT_EQ(ExtentBin(-0.1, 2048), 0u);
    EXPECT_EQ(ExtentBin(std::numeric_limits<double>::quiet_NaN(), 2048), 0u);
    // Beyond the Nyquist value there are no bins: the last is taken.
    EXPECT_EQ(ExtentBin(1e300, 2048), 2048u);
}

// Three averaged frames start at o, o + half and o + N: the magnitude is the mean of
// the three frames' magnitudes and the phase is that of the last one.
TEST(FrequencyChannel, AveragesFramesHalfAFrameApart) {
    test::TempFolder folder;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-3000, 3000);
    Recording recording;
    recording.values.assign(2, std::vector<int>(300));
    for (std::vector<int>& channel : recording.values) {
        for (int& v : channel) {
            v = noise(random);
        }
    }
    auto data = OpenRecording(folder, recording);
    data->SetChannel(1);

    FrequencyOptions options;
    options.pointsIndex = 0;  // 128 points, half 64
    options.average = 3;
    options.offset = 5;
    AdcStats analyser;
    ConfigureFrequencyAnalyser(analyser, options);
    AnalyseFrequencyChannel(analyser, *data->MakeFrameReader(), 0, options);

    std::vector<double> mean(128, 0.0);
    std::vector<double> lastPhase;
    for (const int start : {5, 5 + 64, 5 + 128}) {
        AdcStats single;
        ConfigureFrequencyAnalyser(single, options);
        single.Reset();
        for (int i = 0; i < 128; ++i) {
            single.AddComplexSample(recording.values[0][static_cast<std::size_t>(start + i)], 0.0);
        }
        single.Process();
        for (std::size_t i = 0; i < 128; ++i) {
            mean[i] += single.Magnitude()[i] / 3.0;
        }
        lastPhase = single.Phase();
    }
    for (std::size_t i = 0; i < 128; ++i) {
        EXPECT_NEAR(analyser.Magnitude()[i], mean[i], 1e-4 * (1.0 + mean[i])) << "bin " << i;
        EXPECT_NEAR(analyser.Phase()[i], lastPhase[i], 1e-9) << "bin " << i;
    }

    // The view's channel is as it was.
    EXPECT_EQ(data->GetChannel(), 1);
}

// Extents come from the stored fractions of the Nyquist value times half; the second
// pair only in intermodulation mode. Set by hand, they are used unchanged.
TEST(FrequencyChannel, ExtentsFromStoredFractions) {
    test::TempFolder folder;
    Recording recording;
    recording.values = {Tone(4096, 700, 4096, 8000.0)};
    auto data = OpenRecording(folder, recording);

    struct Case {
        bool intermodulation;
        std::array<double, 4> stored;
        std::array<std::uint32_t, 4> expected;
    };
    const std::vector<Case> cases = {
        {false, {0.25, 0.5, 0.6, 0.7}, {512, 1024, 0, 0}},
        {true, {0.25, 0.5, 0.6, 0.7}, {512, 1024, 1228, 1433}},
        {false, {0.30001, 0.0, 0.0, 0.0}, {614, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        FrequencyOptions options;
        options.pointsIndex = 5;  // 4096 points
        options.window = FftWindow::None;
        options.intermodulation = c.intermodulation;
        options.extents = c.stored;
        AdcStats analyser;
        ConfigureFrequencyAnalyser(analyser, options);
        AnalyseFrequencyChannel(analyser, *data->MakeFrameReader(), 0, options);
        EXPECT_EQ(analyser.Extents(), c.expected) << "im " << c.intermodulation;
    }

    // All zero: the analyser finds the tone's band itself.
    FrequencyOptions automatic;
    AdcStats analyser;
    ConfigureFrequencyAnalyser(analyser, automatic);
    AnalyseFrequencyChannel(analyser, *data->MakeFrameReader(), 0, automatic);
    EXPECT_LT(analyser.Extent(0), 699u);
    EXPECT_GT(analyser.Extent(1), 700u);
}

// Disabled channels are neither analysed nor drawn; the quality table of a disabled
// current channel stays empty.
TEST(FrequencyChannel, RefreshSkipsDisabledChannels) {
    test::TempFolder folder;
    Recording recording;
    for (const double bin : {10.0, 20.0, 30.0}) {
        recording.values.push_back(Tone(256, bin, 128, 5000.0));
    }
    auto data = OpenRecording(folder, recording);
    FrequencyOptions options;
    options.pointsIndex = 0;
    options.window = FftWindow::None;
    options.graphEnable = 0b101;

    std::vector<std::pair<int, int>> visited;
    const auto record = [&visited](int channel, const AdcStats& a) {
        visited.emplace_back(channel, a.FundamentalBin());
    };
    AdcStats analyser;
    EXPECT_FALSE(RefreshFrequencyChannels(analyser, *data->MakeFrameReader(), options, 1, record)
                     .has_value());
    ASSERT_EQ(visited.size(), 2u);
    EXPECT_EQ(visited[0].first, 0);
    EXPECT_EQ(visited[1].first, 2);
    // A real tone at bin k folds onto bins k and k - 1.
    EXPECT_NEAR(visited[0].second, 9.5, 0.5);
    EXPECT_NEAR(visited[1].second, 29.5, 0.5);

    const std::optional<AdcFigures> current =
        RefreshFrequencyChannels(analyser, *data->MakeFrameReader(), options, 2);
    ASSERT_TRUE(current.has_value());
    EXPECT_EQ(current->fundamentalBin, visited[1].second);
    EXPECT_EQ(current->points, 128u);

    EXPECT_TRUE(ChannelEnabled(0, 64)) << "no bit to switch channels beyond 63 off";
    EXPECT_FALSE(ChannelEnabled(~std::uint64_t{0}, -1));
}

TEST(QualityTable, TextsAsTheTableFormatsThem) {
    EXPECT_EQ(QualityTableHeader(false),
              (QualityTableTexts{"Max S/N (dBFS)", "S/N (dBc)", "SINAD (dBc)", "ENOB (bits)",
                                 "SFDR (dBc)", "THD (%/dB)", "Noise (dBFS)"}));
    EXPECT_EQ(QualityTableHeader(true)[5], "IM (%/dB)");

    AdcFigures figures;
    figures.idealSnr = 12 * 6.02 + 1.76;
    figures.snr = 70.04;
    figures.sinad = 68.96;
    figures.enob = 11.16;
    figures.sfdr = 101.26;
    figures.thdPercent = 0.05;
    figures.thdDb = -20.0 * std::log10(0.05 * 0.01);
    figures.noisePerBin = 0.2048;  // 1e-4 of 2^11 counts
    ValueScaling counts;
    counts.enableScaling = false;
    EXPECT_EQ(QualityTableRow(figures, 12, counts),
              (QualityTableTexts{" 74.0", " 70.0", " 69.0", " 11.2", "101.3", "0.050000 (66.0dB)",
                                 "-80.0dB"}));

    // Scaled: full scale is half the span, in the same units as the noise.
    ValueScaling scaled;
    scaled.inputSpan = 1000.0;
    figures.noisePerBin = 0.05;
    EXPECT_EQ(QualityTableRow(figures, 12, scaled)[6], "-80.0dB");
    // Scaling switched off or no span: counts again.
    scaled.enableScaling = false;
    EXPECT_NEAR(NoiseDbfs(0.2048, 12, scaled), -80.0, 1e-9);

    figures = AdcFigures{};  // nothing measured
    EXPECT_EQ(QualityTableRow(figures, 16, counts),
              (QualityTableTexts{"  0.0", "  0.0", "  0.0", "  0.0", "  0.0", "0.000000 (0.0dB)",
                                 "0.0dB"}));
}

}  // namespace
}  // namespace korvane

/*
 * Checks the summary jobs against figures worked out by hand from a testing::Recording.
 * SpanStatistics is checked for a channel over an offset and span, including full scale and the
 * data's end. AnalyseSummary is checked per channel: span figures come from the span, and the FFT
 * figures must equal a reference AdcStats given the same 128 real samples. Every job must fail on
 * a reader that cannot reach its data. The last test checks captions and fixed-width cell texts.
 */
#include "analysis/summaryanalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <vector>

#include "analysis/criteriasearch.h"
#include "analysis/frequencyanalysis.h"
#include "analysis/spanstatistics.h"
#include "datasource/eventstreamreader.h"
#include "datasource/framereader.h"
#include "recording.h"

namespace korvane {
namespace {

using testing::OpenRecording;
using testing::Recording;
using testing::Tone;

// The statistics of one channel over a span, read through a reader of data.
SampleStatistics SpanOf(DataSet& data, std::int32_t channel, double offset, double span,
                        const ValueScaling& scaling) {
    // One channel per request, so the first result is the only one.
    SpanStatisticsRequest request;
    request.offset = offset;
    request.span = span;
    request.channels = {channel};
    request.scaling = scaling;
    const SpanStatisticsResult result = SpanStatistics(*data.MakeFrameReader(), request);
    EXPECT_EQ(result.status, JobStatus::Complete);
    return result.channels.front();
}

// Interleaves I and Q words of a complex channel.
std::vector<int> Complex(const std::vector<int>& i, const std::vector<int>& q) {
    std::vector<int> words;
    for (std::size_t k = 0; k < i.size(); ++k) {
        words.push_back(i[k]);
        words.push_back(q[k]);
    }
    return words;
}

TEST(SpanStatistics, TimeDomainFullScaleAndTheEndOfTheData) {
    test::TempFolder folder;
    Recording recording;
    recording.bits = 12;
    recording.polarity = PolarityType::Unsigned;
    // Unsigned 12-bit values. Span 0..3 covers 10, 4095 and 20, so the maximum is 4095 and the
    // delta is 4085.
    recording.values = {{10, 4095, 20, 30, 40, 50}};
    auto data = OpenRecording(folder, recording);

    struct Case {
        bool enableScaling;
        double inputSpan;
        int bits;
        double fullScale;
    };
    // The span when values are scaled; else 2^bits of the data.
    for (const Case& c : std::vector<Case>{
             {true, 1000.0, 10, 1000.0}, {true, 0.0, 12, 4096.0}, {false, 1000.0, 12, 4096.0}}) {
        ValueScaling scaling;
        scaling.enableScaling = c.enableScaling;
        scaling.inputSpan = c.inputSpan;
        const SampleStatistics s = SpanOf(*data, 0, 0, 3, scaling);
        EXPECT_EQ(s.Bits(), c.bits);
        EXPECT_EQ(s.FullScale(), c.fullScale);
        EXPECT_EQ(s.Count(), 3u);
        EXPECT_EQ(s.Maximum(), 4095.0) << "unsigned data reads as unsigned";
        // e.g. 20·log10(4086 / 4096) ≈ −0.021 dB with counts.
        EXPECT_NEAR(s.RangeDb(), 20.0 * std::log10((4085.0 + 1.0) / c.fullScale), 1e-12);
    }

    ValueScaling counts;
    struct Span {
        double offset;
        double span;
        std::uint32_t count;
    };
    // Offset 3 with span 10 keeps only 30, 40 and 50, which is why the mean below is 40. A span
    // past the end or of zero yields nothing, and offset −2 with span 1 must yield one value.
    for (const Span& c : std::vector<Span>{{3, 10, 3},   // stops at the end of the data
                                           {1, 2.5, 3},  // a partial frame counts
                                           {0, 0, 0},
                                           {9, 4, 0},
                                           {-2, 1, 1}}) {
        EXPECT_EQ(SpanOf(*data, 0, c.offset, c.span, counts).Count(), c.count)
            << c.offset << " + " << c.span;
    }
    EXPECT_EQ(SpanOf(*data, 0, 3, 10, counts).Mean(), 40.0);
}

// Rows 1-5 cover "Data Span" frames (fewer than N here), rows 6-12 the N real samples
// of the frame: the imaginary part of complex data is not used.
TEST(SummaryChannels, SpanStatisticsAndOneRealFrame) {
    test::TempFolder folder;
    constexpr std::size_t kFrames = 200;
    Recording recording;
    recording.bits = 12;
    recording.complex = true;
    recording.values = {
        Complex(Tone(kFrames, 9, 128, 1500.0, 15.0), Tone(kFrames, 40, 128, 1900.0)),
        Complex(Tone(kFrames, 21, 128, 700.0, 2.0, 0.4), Tone(kFrames, 3, 128, 1800.0))};
    auto data = OpenRecording(folder, recording);
    data->SetChannel(1);

    SummaryOptions options;
    options.pointsIndex = 0;  // 128
    options.window = FftWindow::None;
    options.bits = 12;
    options.scaling.enableScaling = false;
    options.offset = 7;
    options.span = 100;
    AdcStats analyser;
    analyser.SetHarmonics(3);
    const SummaryResult summary = AnalyseSummary(analyser, *data->MakeFrameReader(), options);
    EXPECT_EQ(summary.status, JobStatus::Complete);
    const std::vector<SummaryChannelFigures>& columns = summary.columns;
    ASSERT_EQ(columns.size(), 2u);

    for (int c = 0; c < 2; ++c) {
        const SummaryChannelFigures& f = columns[static_cast<std::size_t>(c)];
        std::vector<double> in;
        for (std::size_t k = 7; k < 7 + 128; ++k) {
            in.push_back(recording.values[static_cast<std::size_t>(c)][2 * k]);
        }
        EXPECT_EQ(f.channel, c);
        const auto [spanMin, spanMax] = std::minmax_element(in.begin(), in.begin() + 100);
        EXPECT_EQ(f.spanCount, 100u);
        EXPECT_EQ(f.minimum, *spanMin);
        EXPECT_EQ(f.maximum, *spanMax);
        EXPECT_NEAR(f.mean, std::accumulate(in.begin(), in.begin() + 100, 0.0) / 100, 1e-9);

        const auto [frameMin, frameMax] = std::minmax_element(in.begin(), in.end());
        // The range comes from the 128-sample frame, not the 100-frame span.
        EXPECT_NEAR(f.rangeDb, 20.0 * std::log10((*frameMax - *frameMin + 1) / 4096.0), 1e-12);
        EXPECT_NEAR(f.idealSnr, 74.0, 1e-9);

        AdcStats reference;
        reference.SetHarmonics(3);
        // The reference is configured by the same call, and its figures must match exactly, not
        // nearly.
        ConfigureSummaryAnalyser(reference, options);
        reference.Reset();
        reference.AddRealSamples(in);
        reference.Process();
        EXPECT_GT(reference.Sinad(), 0.0);
        EXPECT_EQ(f.snr, reference.Snr());
        EXPECT_EQ(f.sinad, reference.Sinad());
        EXPECT_EQ(f.enob, reference.Enob());
        EXPECT_EQ(f.sfdr, reference.Sfdr());
        EXPECT_EQ(f.thdPercent, reference.ThdPercent());
    }
    // Channel 0's second harmonic sits 40 dB under the tone.
    EXPECT_NEAR(columns[0].thdPercent, 1.0, 0.05);

    // A band placed beyond the Nyquist frequency (an edited description) is found
    // automatically, as if never placed, instead of measuring nothing.
    for (const std::array<double, 2> beyond : {std::array{4.0, 0.5}, std::array{0.1, 1.5}}) {
        // Both pairs are outside 0..0.5 of the sample rate, and each must give the same SNR, SFDR
        // and THD as no band at all.
        options.extents = beyond;
        const SummaryResult automatic =
            AnalyseSummary(analyser, *data->MakeFrameReader(), options);
        ASSERT_EQ(automatic.columns.size(), 2u);
        for (std::size_t c = 0; c < 2; ++c) {
            EXPECT_EQ(automatic.columns[c].snr, columns[c].snr);
            EXPECT_EQ(automatic.columns[c].sfdr, columns[c].sfdr);
            EXPECT_EQ(automatic.columns[c].thdPercent, columns[c].thdPercent);
        }
    }
}

// A reader that cannot reach its data (the system refused it a descriptor) fails every
// job, rather than analysing zeros as if they were samples.
TEST(SummaryChannels, AReaderThatCannotReachItsDataFailsTheJobs) {
    FrameLayout layout;
    layout.channels = 2;
    // Built with nullptr as its last argument, and used by every job below.
    EventStreamReader unreachable(layout, 100000, nullptr);

    SpanStatisticsRequest span;
    span.span = 1000;
    span.channels = {0, 1};
    EXPECT_EQ(SpanStatistics(unreachable, span).status, JobStatus::Failed);

    AdcStats analyser;
    SummaryOptions options;
    options.pointsIndex = 0;
    EXPECT_EQ(AnalyseSummary(analyser, unreachable, options).status, JobStatus::Failed);

    CriteriaSearchRequest search;
    search.options.pointsIndex = 0;
    search.threshold = 1e9;  // every frame read would fail it
    const CriteriaSearchResult result = FindNextCriteriaViolation(analyser, unreachable, search);
    EXPECT_EQ(result.status, JobStatus::Failed);
    EXPECT_FALSE(result.found);
    // A failed search reports nothing found and offset 0.
    EXPECT_EQ(result.offset, 0.0);

    FrequencyOptions frequency;
    frequency.pointsIndex = 0;
    EXPECT_FALSE(RefreshFrequencyChannels(analyser, unreachable, frequency, 0).has_value());
}

TEST(SummaryChannels, GridTexts) {
    ValueScaling scaling;
    scaling.enableScaling = false;
    scaling.inputSpan = 2000;
    // Captions append the units suffix of the scaling: Cnts with scaling off, mV with it on.
    EXPECT_EQ(SummaryRowCaption(1, scaling.UnitsSuffix()), "Minimum (Cnts)");
    scaling.enableScaling = true;
    EXPECT_EQ(SummaryRowCaption(5, scaling.UnitsSuffix()), "SDev (mV)");
    EXPECT_EQ(SummaryRowCaption(0, ""), "Channel");
    EXPECT_EQ(SummaryRowCaption(12, ""), "THD (%)");

    SummaryChannelFigures f;
    f.channel = 1;
    f.minimum = -5.0;
    f.maximum = 5.0;
    f.rangeDb = -0.994;
    f.thdPercent = 0.05;
    // Widths checked here: the channel is an integer in 11 columns, minimum and maximum use
    // scientific notation with 7 decimals and a space in place of a plus sign, the range keeps 2
    // decimals and THD keeps 4.
    EXPECT_EQ(SummaryCellText(0, f), "          1");
    EXPECT_EQ(SummaryCellText(1, f), "-5.0000000e+00");
    EXPECT_EQ(SummaryCellText(2, f), " 5.0000000e+00");
    EXPECT_EQ(SummaryCellText(6, f), "      -0.99");
    EXPECT_EQ(SummaryCellText(12, f), "     0.0500");
}

}  // namespace
}  // namespace korvane

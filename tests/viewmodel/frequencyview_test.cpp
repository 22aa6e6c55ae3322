// The Frequency page's widget-free parts: the axis, the layouts, the graph arrays, the
// automatic marks, the two-click placements and the scroll bar.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "analysis/adcstats.h"
#include "settings/globals.h"
#include "viewmodel/frequencyview.h"

namespace korvane {
namespace {

// Settings that read and write no file.
class FrequencySettingsTest : public ::testing::Test {
protected:
    // Each test gets settings with no user store, no description written at exit and no file
    // opened at start. The destructor releases the singleton and clears the options so the next
    // test starts fresh.
    FrequencySettingsTest() {
        StartupOptions options;
        options.UseUserStore = false;
        options.WriteDescriptionAtExit = false;
        options.OpenAtStart = false;
        Globals::SetStartupOptions(options);
    }
    ~FrequencySettingsTest() override {
        Globals::Release();
        Globals::SetStartupOptions({});
    }
    Globals& Settings() { return Globals::Instance(); }
};

// A processed frame of 1024 points: a tone near bin 50 with a second and third harmonic.
void ProcessTone(AdcStats& analyser, bool complex = false) {
    // Order 10 gives 2^10 = 1024 points, matching the 1024 samples fed below. Reset clears any
    // earlier frame before the samples are added.
    analyser.SetOrder(10);
    analyser.SetBits(16);
    analyser.SetWindow(FftWindow::Blackman);
    analyser.SetHarmonics(4);
    analyser.Reset();
    const double n = 1024;
    for (int i = 0; i < 1024; ++i) {
        const double a = 2 * std::numbers::pi * 50 * i / n;
        // Bin 50 of 1024 at amplitude 20000, with the second and third harmonics at 20 and 10,
        // about 60 and 66 dB down.
        const double re = 20000 * std::cos(a) + 20 * std::cos(2 * a) + 10 * std::cos(3 * a);
        if (complex) {
            // The complex form adds 20000·sin as the imaginary part, which makes a single
            // positive-frequency tone.
            analyser.AddComplexSample(re, 20000 * std::sin(a));
        } else {
            analyser.AddRealSample(re);
        }
    }
    analyser.Process();
}

TEST(FrequencyAxis, NyquistFromTheSampleRateOnlyWhenScaled) {
    // When scaled with a positive rate, Nyquist is rate / 2. Otherwise the axis is normalised to
    // 0.5 and sampleRate is false.
    EXPECT_EQ(MakeFrequencyAxis(true, 1000).nyquist, 500);
    EXPECT_TRUE(MakeFrequencyAxis(true, 1000).sampleRate);
    EXPECT_EQ(MakeFrequencyAxis(false, 1000).nyquist, 0.5);
    EXPECT_EQ(MakeFrequencyAxis(true, 0).nyquist, 0.5);
    EXPECT_FALSE(MakeFrequencyAxis(true, -3).sampleRate);
    const FrequencyAxis axis = MakeFrequencyAxis(true, 1000);
    // Real x is bin / half × Nyquist, so 256 / 512 × 500 = 250. Complex x starts at −Nyquist for
    // bin 0 and reaches 0 at bin half.
    EXPECT_EQ(axis.RealX(256, 512), 250);
    EXPECT_EQ(axis.ComplexX(0, 512), -500);
    EXPECT_EQ(axis.ComplexX(512, 512), 0);
}

TEST_F(FrequencySettingsTest, RealGraphLayout) {
    Globals& settings = Settings();
    // Bit k enables channel k, so the legend has two entries and the second one is subset 2.
    settings.GraphEnable = 0b101;  // channels 0 and 2
    settings.FftGraph.YAxisScaling = 1;
    settings.FftGraph.LowerLimit = -120;
    settings.FftGraph.UpperLimit = -10;
    settings.FftGraph.CursorMode = 1;
    settings.FftGraph.XAxisScale = kFftScaleLog;
    const FrequencyAxis rate = MakeFrequencyAxis(true, 1000);

    // The arguments are the settings, 3 channels, real data, a splitter of 75 and the scaled axis.
    const TimeChartLayout real = MakeRealSpectrumLayout(settings, 3, false, 75, rate);
    EXPECT_EQ(real.subsets, 3);
    ASSERT_EQ(real.axes.size(), 1u);
    EXPECT_EQ(real.axes[0].label, "dB");
    // YAxisScaling 1 makes the stored limits fixed; further down, YAxisScaling 0 leaves them free.
    EXPECT_TRUE(real.axes[0].fixedLimits);
    EXPECT_EQ(real.axes[0].min, -120);
    EXPECT_EQ(real.axes[0].max, -10);
    EXPECT_FALSE(real.axes[0].logarithmic);  // the stored default 1 is linear
    EXPECT_TRUE(real.xLogarithmic);
    EXPECT_TRUE(real.hotSpots);
    EXPECT_EQ(real.xLabel, "KHz ");
    EXPECT_EQ(real.title, "Amplitude vs Frequency");
    ASSERT_EQ(real.legend.size(), 2u);
    EXPECT_EQ(real.legend[1].subset, 2);
    EXPECT_EQ(real.legend[1].label, "Ch 2");
    EXPECT_EQ(real.legend[1].color, settings.LineColor[2]);

    // Complex data: a phase axis under the magnitudes, sharing the height at the splitter.
    const TimeChartLayout complex =
        MakeRealSpectrumLayout(settings, 3, true, 60, MakeFrequencyAxis(false, 1000));
    EXPECT_EQ(complex.subsets, 6);
    ASSERT_EQ(complex.axes.size(), 2u);
    EXPECT_DOUBLE_EQ(complex.axes[0].proportion, 0.6);
    EXPECT_DOUBLE_EQ(complex.axes[1].proportion, 0.4);
    EXPECT_EQ(complex.axes[1].label, "Phase (deg)");
    EXPECT_EQ(complex.axes[1].subsets, 3);
    ASSERT_EQ(complex.styledOnly.size(), 2u);
    EXPECT_EQ(complex.styledOnly[1].subset, 5);
    EXPECT_EQ(complex.styledOnly[1].color, settings.LineColor[2]);
    EXPECT_EQ(complex.xLabel, "F/Fs ");
    // A splitter of 1 gives 0.05, not 0.01.
    EXPECT_DOUBLE_EQ(MakeRealSpectrumLayout(settings, 1, true, 1, rate).axes[0].proportion, 0.05);

    settings.PowerSpectrum = true;
    // Power mode changes the default title, and a non-empty CfftTitle or FftTitle replaces the
    // title of its own graph.
    EXPECT_EQ(MakeComplexSpectrumLayout(settings, 3, rate).title, "Power vs Frequency");
    settings.CfftTitle = "Two-sided";
    settings.FftTitle = "One-sided";
    EXPECT_EQ(MakeComplexSpectrumLayout(settings, 3, rate).title, "Two-sided");
    EXPECT_EQ(MakeRealSpectrumLayout(settings, 3, false, 75, rate).title, "One-sided");
    settings.FftGraph.YAxisScale = kFftScaleLog;
    settings.FftGraph.YAxisScaling = 0;
    const TimeChartLayout logY = MakeComplexSpectrumLayout(settings, 3, rate);
    EXPECT_TRUE(logY.axes[0].logarithmic);
    EXPECT_FALSE(logY.axes[0].fixedLimits);
}

TEST(SpectrumGraphData, ChannelBlocksOfBothGraphs) {
    AdcStats analyser;
    ProcessTone(analyser, true);
    const FrequencyAxis axis = MakeFrequencyAxis(true, 1000);
    SpectrumGraphData data;
    // 3 channels, N = 1024, complex data, every point filled with −1.5. The real graph holds N/2
    // magnitudes and then N/2 phases per channel; the complex graph holds N points per channel.
    ResetSpectrumGraphData(data, 3, 1024, true, -1.5);
    ASSERT_EQ(data.realY.size(), 3u * 2 * 512);
    ASSERT_EQ(data.complexY.size(), 3u * 1024);
    CopyChannelSpectrum(data, 1, analyser, axis);

    // Channel 1's magnitudes, then its phases after all three magnitude blocks.
    EXPECT_EQ(data.realX[512 + 256], 250);
    EXPECT_EQ(data.realY[512 + 50], analyser.RealViewDb()[50]);
    EXPECT_EQ(data.realX[(3 + 1) * 512 + 10], data.realX[512 + 10]);
    EXPECT_EQ(data.realY[(3 + 1) * 512 + 10], analyser.Phase()[512 + 10]);
    EXPECT_EQ(data.complexX[1024], -500);
    EXPECT_EQ(data.complexY[1024 + 700], analyser.ComplexViewDb()[700]);
    // Channels not copied draw nothing.
    for (int c : {0, 2}) {
        EXPECT_EQ(data.realY[static_cast<std::size_t>(c) * 512 + 50], -1.5);
        EXPECT_EQ(data.realX[static_cast<std::size_t>(3 + c) * 512 + 5], -1.5);
        EXPECT_EQ(data.complexY[static_cast<std::size_t>(c) * 1024 + 9], -1.5);
    }

    ResetSpectrumGraphData(data, 2, 256, false, 0);
    // Real data only with N = 256: 2 × 128 points and no complex array.
    EXPECT_EQ(data.realY.size(), 2u * 128);
    EXPECT_TRUE(data.complexY.empty());
    // The analyser holds 1024 points, not 256, so nothing is copied and the fill value 0 stays.
    CopyChannelSpectrum(data, 0, analyser, axis);  // another N: left alone
    EXPECT_EQ(data.realY[5], 0);
}

TEST(SpectrumMarks, PeakAndExclusionTexts) {
    // The frequency is shown with up to six significant digits and the level with two, so −123.4
    // becomes −1.2e+02. KHz follows when scaled and *Fs when not.
    EXPECT_EQ(PeakMarkText(10.009765625, -2.79, true), "10.0098 KHz [-2.8dB]");
    EXPECT_EQ(PeakMarkText(0.25, -0.041, false), "0.25 *Fs [-0.041dB]");
    EXPECT_EQ(PeakMarkText(-125, -123.4, true), "-125 KHz [-1.2e+02dB]");
    // Each exclusion range has two marks, numbered index / 2, so 21 / 2 = 10.
    EXPECT_EQ(ExclusionMarkText(0), "Ex0");
    EXPECT_EQ(ExclusionMarkText(1), "Ex0");
    EXPECT_EQ(ExclusionMarkText(2), "Ex1");
    EXPECT_EQ(ExclusionMarkText(21), "Ex10");
}

TEST(SpectrumMarks, HarmonicsThenExtentsFromTheLastThenTheFundamental) {
    AdcStats analyser;
    ProcessTone(analyser);
    const std::int32_t f = analyser.FundamentalBin();
    const std::int32_t second = analyser.HarmonicBin(0);
    ASSERT_NEAR(f, 50, 1);
    ASSERT_NEAR(second, 100, 2);
    ASSERT_NEAR(analyser.HarmonicBin(1), 150, 3);
    const FrequencyAxis axis = MakeFrequencyAxis(false, 0);
    const double half = 512;

    // Real marks come in this order: the harmonics found, labelled from 1 at the second harmonic;
    // then the right and left extents; then the fundamental last. So the harmonic count is the
    // total less three.
    const AutomaticSpectrumMarks marks = MakeAutomaticMarks(analyser, axis, false);
    std::vector<std::string> texts;
    for (const SpectrumMark& mark : marks.real) {
        texts.push_back(mark.text);
    }
    // Slots 1 and 2 found; 3 and 4 hold bins too, or are empty and left out.
    const std::size_t harmonics = texts.size() - 3;
    ASSERT_GE(harmonics, 2u);
    EXPECT_EQ(texts[0], "1");
    EXPECT_EQ(texts[1], "2");
    // On the unscaled axis x is bin / half × 0.5, so bin 100 gives about 0.0977.
    EXPECT_DOUBLE_EQ(marks.real[0].x, second / half * 0.5);
    EXPECT_EQ(marks.real[0].y, analyser.RealViewDb()[static_cast<std::size_t>(second)]);
    // The right extent first; the tone sits low, so the left one may be 0 (automatic
    // search reached DC) and its mark is then invisible.
    for (int k = 1; k >= 0; --k) {
        const SpectrumMark& mark = marks.real[harmonics + static_cast<std::size_t>(1 - k)];
        const std::uint32_t extent = analyser.Extent(k);
        EXPECT_EQ(mark.color, kFirstExtentColor);
        // An extent of 0 gives a NaN x and empty text, so its mark is not drawn.
        if (extent == 0) {
            EXPECT_TRUE(std::isnan(mark.x));
            EXPECT_EQ(mark.text, "");
        } else {
            EXPECT_DOUBLE_EQ(mark.x, extent / half * 0.5);
            EXPECT_EQ(mark.y, analyser.RealViewDb()[extent]);
            EXPECT_EQ(mark.text, k == 1 ? "R" : "L");
        }
    }
    ASSERT_NE(analyser.Extent(1), 0u);
    const SpectrumMark& fundamental = marks.real.back();
    EXPECT_DOUBLE_EQ(fundamental.x, f / half * 0.5);
    // The fundamental's text is the peak text built from its own x and level.
    EXPECT_EQ(fundamental.text, PeakMarkText(fundamental.x, fundamental.y, false));

    ASSERT_EQ(marks.complex.size(), 1u);
    const std::uint32_t peak = analyser.ComplexViewPeak();
    // The complex peak sits on the two-sided axis at bin / half × 0.5 − 0.5.
    EXPECT_DOUBLE_EQ(marks.complex[0].x, peak / half * 0.5 - 0.5);
    EXPECT_EQ(marks.complex[0].y, analyser.ComplexViewDb()[peak]);

    // Intermodulation mode: the second pair first, grey; a zero extent is invisible.
    const AutomaticSpectrumMarks im = MakeAutomaticMarks(analyser, axis, true);
    ASSERT_EQ(im.real.size(), marks.real.size() + 2);
    for (int k = 0; k < 2; ++k) {
        const SpectrumMark& mark = im.real[harmonics + static_cast<std::size_t>(k)];
        EXPECT_EQ(mark.color, kSecondExtentColor);
        EXPECT_EQ(analyser.Extent(3 - k), 0u);
        EXPECT_TRUE(std::isnan(mark.x));
        EXPECT_TRUE(mark.text.empty());
    }
    EXPECT_EQ(im.real[harmonics + 2].text, "R");
    EXPECT_EQ(im.real[harmonics + 2].color, kFirstExtentColor);
}

TEST(SpectrumClicks, PrecedenceAndTheTwoClickPlacements) {
    SpectrumClickContext context;
    // A click becomes a bin as x / Nyquist × half, and extents are stored as x / Nyquist.
    context.nyquist = 500;
    context.half = 1024;
    std::array<double, 4> extents{};
    SpectrumClickState clicks;

    // A note wins over everything and leaves the click state.
    context.noteButton = true;
    context.excludeButton = true;
    EXPECT_EQ(clicks.RealGraphClick(context, 10, -3, 1, extents).kind, SpectrumClick::Note);
    EXPECT_EQ(clicks.State(), 0);
    context.noteButton = false;
    // Off the main axis: ignored, state left.
    EXPECT_EQ(clicks.RealGraphClick(context, 10, -3, 1, extents).kind, SpectrumClick::Ignored);
    EXPECT_EQ(clicks.State(), 0);

    // An exclusion range right to left: ordered by x, bins truncated.
    EXPECT_EQ(clicks.RealGraphClick(context, 300, -90, 0, extents).kind, SpectrumClick::FirstPoint);
    EXPECT_EQ(clicks.State(), 1);
    context.noteButton = true;  // a note between the two clicks does not disturb them
    EXPECT_EQ(clicks.RealGraphClick(context, 1, 1, 0, extents).kind, SpectrumClick::Note);
    context.noteButton = false;
    const SpectrumClickResult range = clicks.RealGraphClick(context, 100.3, -80, 0, extents);
    EXPECT_EQ(range.kind, SpectrumClick::Exclusion);
    EXPECT_EQ(range.x1, 100.3);
    EXPECT_EQ(range.y1, -80);
    EXPECT_EQ(range.x2, 300);
    EXPECT_EQ(range.y2, -90);
    EXPECT_EQ(range.startBin, 205u);  // 100.3 / 500 * 1024 = 205.4
    EXPECT_EQ(range.endBin, 614u);    // 614.4
    EXPECT_EQ(clicks.State(), 0);
    EXPECT_EQ(extents, (std::array<double, 4>{}));

    // Extents right to left are stored left to right.
    context.excludeButton = false;
    EXPECT_EQ(clicks.RealGraphClick(context, 400, 0, 0, extents).kind, SpectrumClick::FirstPoint);
    // 400 / 500 = 0.8 is stored at once. The second click, 50 → 0.1, completes the pair, sorted
    // low to high.
    EXPECT_EQ(extents[0], 0.8);
    EXPECT_EQ(clicks.RealGraphClick(context, 50, 0, 0, extents).kind, SpectrumClick::ExtentPair);
    EXPECT_EQ(extents, (std::array<double, 4>{0.1, 0.8, 0, 0}));

    // The second pair only with its button down in intermodulation mode.
    context.imExtentButton = true;
    // Outside intermodulation mode these clicks replace the first pair with 0.2 and 0.4.
    clicks.RealGraphClick(context, 100, 0, 0, extents);
    clicks.RealGraphClick(context, 200, 0, 0, extents);
    EXPECT_EQ(extents, (std::array<double, 4>{0.2, 0.4, 0, 0}));
    context.intermodulation = true;
    clicks.RealGraphClick(context, 250, 0, 0, extents);
    clicks.RealGraphClick(context, 150, 0, 0, extents);
    // 250 and 150 become 0.5 and 0.3, stored in order as the second pair.
    EXPECT_EQ(extents, (std::array<double, 4>{0.2, 0.4, 0.3, 0.5}));

    // Reset drops the pending first point.
    clicks.RealGraphClick(context, 250, 0, 0, extents);
    clicks.Reset();
    EXPECT_EQ(clicks.State(), 0);
    EXPECT_FALSE(SpectrumClickState::ComplexGraphTakesClick(context));
    context.noteButton = true;
    EXPECT_TRUE(SpectrumClickState::ComplexGraphTakesClick(context));
}

TEST(SpectrumScrollBar, OffsetsPageAndVisibility) {
    const std::int64_t length = 10000;
    const std::uint32_t n = 1024;
    struct Case {
        ScrollCode code;
        int position;
        double offset;
        double expected;
    };
    // LineDown and LineUp move one sample; PageDown and PageUp move one frame of N. The offset
    // stays within 0 to length − N = 8976. Track maps position 0–1000 onto that range: 333 × 8976
    // / 1000 = 2989.008.
    const Case cases[] = {
        {ScrollCode::LineDown, 0, 100, 101},
        {ScrollCode::LineUp, 0, 0, 0},  // not below 0
        {ScrollCode::PageDown, 0, 100, 1124},
        {ScrollCode::PageDown, 0, 8900, 8976},  // not past length - N
        {ScrollCode::PageUp, 0, 2000, 976},
        {ScrollCode::Top, 0, 5000, 0},
        {ScrollCode::Bottom, 0, 5, 8976},
        {ScrollCode::Track, 333, 5, 333 * 8976 / 1000.0},  // a fraction of a frame is kept
        {ScrollCode::EndScroll, 0, 77, 77},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SpectrumScrolledOffset(c.code, c.position, c.offset, length, n, false),
                  c.expected)
            << static_cast<int>(c.code) << " at " << c.offset;
    }
    // With the last flag set, tracking gives a result that tests false.
    EXPECT_FALSE(SpectrumScrolledOffset(ScrollCode::Track, 500, 5, length, n, true));
    // A recording shorter than N leaves no room to scroll, so the offset is 0.
    EXPECT_EQ(SpectrumScrolledOffset(ScrollCode::PageDown, 0, 0, 1000, n, false), 0);

    // (average x half + N) x 1000 / length: 3 x 512 + 1024 = 2560 frames.
    EXPECT_EQ(SpectrumScrollPageSize(3, n, length), 256);
    // (512 + 1024) × 1000 / 2^20 ≈ 1.46, which gives 1. With a length of 1500 the result would be
    // 1024, and it is held at 1000.
    EXPECT_EQ(SpectrumScrollPageSize(1, n, 1 << 20), 1);
    EXPECT_EQ(SpectrumScrollPageSize(1, n, 1500), 1000);
    // Shown only when the recording is longer than one frame.
    EXPECT_TRUE(SpectrumScrollBarShown(1025, n));
    EXPECT_FALSE(SpectrumScrollBarShown(1024, n));
}

TEST(FftOptionsTexts, AlphaAsThePanelShowsIt) {
    // Up to four significant digits with trailing zeros dropped, then E and a signed exponent, so
    // 123456 rounds to 1.235E+5.
    EXPECT_EQ(AlphaText(0.01), "1E-2");
    EXPECT_EQ(AlphaText(0.0125), "1.25E-2");
    EXPECT_EQ(AlphaText(-0.16), "-1.6E-1");
    EXPECT_EQ(AlphaText(5), "5E+0");
    EXPECT_EQ(AlphaText(123456), "1.235E+5");
    EXPECT_EQ(AlphaText(0), "0E+0");
}

}  // namespace
}  // namespace korvane

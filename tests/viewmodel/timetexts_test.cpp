// The texts and chart layouts the Time page and the statistics strip show.
#include <gtest/gtest.h>

#include <clocale>

#include "analysis/samplestatistics.h"
#include "settings/globals.h"
#include "viewmodel/measuretext.h"
#include "viewmodel/numbertext.h"
#include "viewmodel/statsstrip.h"
#include "viewmodel/timechartlayout.h"
#include "viewmodel/timetrace.h"

namespace korvane {
namespace {

// Settings that read and write no file.
class SettingsTest : public ::testing::Test {
protected:
    // The options are set here, before any test body reaches Globals::Instance() through
    // Settings(), so the settings neither read nor write a user store or file.
    SettingsTest() {
        StartupOptions options;
        options.UseUserStore = false;
        options.WriteDescriptionAtExit = false;
        options.OpenAtStart = false;
        Globals::SetStartupOptions(options);
    }
    // Releasing the instance and clearing the options leaves the next test to build its settings
    // afresh from the defaults.
    ~SettingsTest() override {
        Globals::Release();
        Globals::SetStartupOptions({});
    }
    Globals& Settings() { return Globals::Instance(); }
};

TEST(FormatNumber, WritesCFormatsWithAPointWhateverTheLocale) {
    // The program runs in the user's locale; a comma locale must not change the texts.
    const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(FormatNumber(0.5, 'g', 6), "0.5");
    EXPECT_EQ(FormatNumber(1234567.0, 'g', 6), "1.23457e+06");
    EXPECT_EQ(FormatNumber(5, 'e', 7, true, 1), "+5.0000000e+00");
    EXPECT_EQ(FormatNumber(-0.25, 'e', 7, true, 1), "-2.5000000e-01");
    EXPECT_EQ(FormatNumber(-48.16, 'f', 1, true, 5), "-48.2");
    // The fourth argument forces a sign and the fifth sets a width, so 3.0 becomes "+3.0" padded
    // to five characters.
    EXPECT_EQ(FormatNumber(3.0, 'f', 1, true, 5), " +3.0");
    EXPECT_EQ(FormatNumber(2.0, 'f', 3), "2.000");
    if (previous != nullptr) {
        std::setlocale(LC_NUMERIC, "C");
    }
}

TEST(MeasureText, DistanceBetweenTwoClicks) {
    // Half a millisecond between clicks also shows its reciprocal, 2 kHz. A time of zero leaves
    // the frequency out, and in tics no frequency is given at all.
    EXPECT_EQ(TimeMeasureText(0.5, 12.25, true, "mV"), "0.5 mS   2 KHz   12.25 mV");
    EXPECT_EQ(TimeMeasureText(0, 3, true, "mV"), "0 mS   3 mV");
    EXPECT_EQ(TimeMeasureText(250, 1.0 / 3, false, "Counts"), "250 tics   0.333333 Counts");
    EXPECT_EQ(ConstellationMeasureText(1.5, 0.0004, "mV"), "1.500 mV, 0.000 mV");
    // Coordinates keep six significant digits, so 1234.5678 becomes 1234.57.
    EXPECT_EQ(DefaultAnnotationText(1234.5678, -2), " (1234.57,-2)");
}

TEST_F(SettingsTest, UnitsFollowScalingAndInputSpan) {
    Globals& settings = Settings();
    settings.EnableScaling = true;
    settings.InputSpan = 2000;
    // Scaling with a non-zero input span gives millivolts. A span of 0 falls back to counts,
    // shortened to Cnts in the headers.
    EXPECT_EQ(ValueUnits(settings), "mV");
    EXPECT_EQ(StatsHeaderTexts(settings)[0], "Min (mV)");
    settings.InputSpan = 0;
    EXPECT_EQ(ValueUnits(settings), "Counts");
    const StatsRow header = StatsHeaderTexts(settings);
    EXPECT_EQ(header, (StatsRow{"Min (Cnts)", "Max (Cnts)", "Delta (Cnts)", "Mean (Cnts)",
                                "Std Dev (Cnts)", "Range (dB)", ""}));
    // A non-zero sample rate puts the time axis in milliseconds.
    EXPECT_TRUE(TimeAxisInMilliseconds(settings, 1000));
    EXPECT_FALSE(TimeAxisInMilliseconds(settings, 0));
}

TEST(StatsStrip, EmptyOneSampleAndThreeSamples) {
    SampleStatistics none;
    none.SetBits(8);
    // The range column of an empty 8-bit set matches 20·log10(1/256), about −48.16. With a full
    // scale of 4096 it matches 20·log10(1/4096), about −72.25.
    EXPECT_EQ(StatsValueTexts(none), (StatsRow{"+0.0000000e+00", "+0.0000000e+00", "+0.0000000e+00",
                                               "+0.0000000e+00", "+0.0000000e+00", "-48.2", ""}));

    SampleStatistics one;
    one.SetFullScale(4096);
    one.Add(5);
    EXPECT_EQ(StatsValueTexts(one), (StatsRow{"+5.0000000e+00", "+5.0000000e+00", "+0.0000000e+00",
                                              "+5.0000000e+00", "+0.0000000e+00", "-72.2", ""}));

    SampleStatistics three;
    three.SetBits(16);
    for (double v : {1.0, 2.0, 3.0}) {
        three.Add(v);
    }
    const StatsRow row = StatsValueTexts(three);
    EXPECT_EQ(row[3], "+2.0000000e+00");
    // Samples 1, 2 and 3 give a standard deviation of 1, which is the value with n − 1 in the
    // divisor.
    EXPECT_EQ(row[4], "+1.0000000e+00");
}

TimePlotRequest FourChannels() {
    // Four 16-bit channels, with every other request field left at its default.
    TimePlotRequest request;
    request.channels = 4;
    request.bits = 16;
    return request;
}

TEST_F(SettingsTest, BitViewUsesTheLineColoursAfterTheChannels) {
    TimePlotRequest request = FourChannels();
    request.bitView = true;
    request.bitViewChannel = 2;
    Globals& settings = Settings();
    const TimeChartLayout layout = MakeAmplitudeLayout(settings, request, 75, 1000);
    // Bit view adds one trace per bit of the chosen channel, giving 4 + 16 subsets. The bits go on
    // a second axis that takes the 25% left over by the 75 passed in.
    ASSERT_EQ(layout.subsets, 20);
    ASSERT_EQ(layout.axes.size(), 2u);
    EXPECT_EQ(layout.axes[0].subsets, 4);
    EXPECT_EQ(layout.axes[1].subsets, 16);
    EXPECT_DOUBLE_EQ(layout.axes[0].proportion, 0.75);
    EXPECT_DOUBLE_EQ(layout.axes[1].proportion, 0.25);
    EXPECT_EQ(layout.axes[1].label, "Ch 2 Bits");
    ASSERT_EQ(layout.legend.size(), 20u);
    for (int b = 0; b < 16; ++b) {
        const ChartLegendEntry& entry = layout.legend[static_cast<std::size_t>(4 + b)];
        EXPECT_EQ(entry.subset, 4 + b);
        EXPECT_EQ(entry.label, "Bit " + std::to_string(b));
        EXPECT_EQ(entry.color, settings.LineColor[static_cast<std::size_t>(4 + b)]);
    }
    // Bits whose colour index passes 31 are black.
    request.bits = 32;
    // With 32 bits, the last bit's colour index is 4 + 31 = 35.
    const TimeChartLayout wide = MakeAmplitudeLayout(settings, request, 75, 1000);
    EXPECT_EQ(wide.legend.back().color, 0u);
}

TEST_F(SettingsTest, AmplitudeLayoutOfComplexDataAndItsTexts) {
    Globals& settings = Settings();
    settings.EnableScaling = true;
    settings.InputSpan = 2000;
    // Channels 0, 1 and 3 are enabled. Complex data gives each of the four channels a magnitude
    // trace and a phase trace, 8 subsets on two axes.
    settings.GraphEnable = 0b1011;
    settings.TimeGraph.YAxisScaling = 1;
    settings.TimeGraph.LowerLimit = -100;
    settings.TimeGraph.UpperLimit = 100;
    settings.TimeGraph.CursorMode = 1;
    TimePlotRequest request = FourChannels();
    request.complex = true;
    request.graphEnable = settings.GraphEnable;
    TimeChartLayout layout = MakeAmplitudeLayout(settings, request, 60, 1000);
    EXPECT_EQ(layout.subsets, 8);
    ASSERT_EQ(layout.axes.size(), 2u);
    // YAxisScaling 1 fixes the amplitude axis at the lower and upper limits, while the phase axis
    // spans −180 to 180 degrees.
    EXPECT_TRUE(layout.axes[0].fixedLimits);
    EXPECT_EQ(layout.axes[0].min, -100);
    EXPECT_EQ(layout.axes[0].label, "mV");
    EXPECT_EQ(layout.axes[1].label, "Phase (deg)");
    EXPECT_EQ(layout.axes[1].min, -180);
    EXPECT_EQ(layout.axes[1].max, 180);
    // Enabled channels only, in channel order; their phases share the colour unlisted.
    ASSERT_EQ(layout.legend.size(), 3u);
    EXPECT_EQ(layout.legend[2].label, "Ch 3");
    ASSERT_EQ(layout.styledOnly.size(), 3u);
    // Subset 7 is the phase of channel 3, four subsets after its magnitude.
    EXPECT_EQ(layout.styledOnly[2].subset, 7);
    EXPECT_EQ(layout.styledOnly[2].color, settings.LineColor[3]);
    EXPECT_EQ(layout.title, "Amplitude vs. Time");
    EXPECT_EQ(layout.xLabel, "mS");
    EXPECT_TRUE(layout.hotSpots);

    // Without scaling, the x axis counts samples and the values are in counts. A set TimeTitle
    // replaces the default title.
    settings.EnableScaling = false;
    settings.TimeTitle = "Run 7";
    layout = MakeAmplitudeLayout(settings, request, 60, 1000);
    EXPECT_EQ(layout.title, "Run 7");
    EXPECT_EQ(layout.xLabel, "Sample #");
    EXPECT_EQ(layout.axes[0].label, "Counts");
}

TEST_F(SettingsTest, ConstellationWithManualLimitsIsASquare) {
    Globals& settings = Settings();
    settings.TimeGraph.YAxisScaling = 1;
    settings.TimeGraph.LowerLimit = -100;
    settings.TimeGraph.UpperLimit = 100;
    settings.ConstellationSymbol = 40;
    TimePlotRequest request = FourChannels();
    request.complex = true;
    // Manual limits apply to both axes, so the constellation stays square.
    const TimeChartLayout layout = MakeConstellationLayout(settings, request);
    EXPECT_TRUE(layout.xFixedLimits);
    EXPECT_EQ(layout.xMin, -100);
    EXPECT_EQ(layout.xMax, 100);
    EXPECT_EQ(layout.axes[0].min, -100);
    EXPECT_EQ(layout.axes[0].max, 100);
    EXPECT_EQ(layout.title, "Q vs I");
    EXPECT_EQ(layout.pointCode, 73);  // clamped to the last symbol, a pixel
    EXPECT_EQ(ConstellationPointCode(12), 72);
    EXPECT_EQ(ConstellationPointCode(3), 3);
}

}  // namespace
}  // namespace korvane

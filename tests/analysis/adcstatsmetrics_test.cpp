#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "analysis/adcstats.h"
#include "signals.h"

namespace korvane {
namespace {

using testing::Analyse;
using testing::Db;
using testing::FrameSpec;
using testing::Synthesize;

constexpr int kOrder = 12;  // 4096 points

void Configure(AdcStats& a, int bits = 16, FftWindow window = FftWindow::None) {
    a.SetOrder(kOrder);
    a.SetBits(bits);
    a.SetWindow(window);
}

bool Near(std::int64_t bin, std::int64_t expected, std::int64_t slack = 1) {
    return std::abs(bin - expected) <= slack;
}

TEST(AdcStatsMetrics, IdealQuantisedSineGivesTheTextbookSinad) {
    // Window None, a whole number of cycles, rounding to N bits. The error of rounding a
    // sine is an odd function of it, so it holds only odd harmonics of the odd tone bin:
    // only odd bins carry noise. Folding bin i onto N-1-i then adds one odd bin to an
    // empty one, each odd bin lands in two folded bins exactly as the tone does, and the
    // ratio comes out at the textbook 6.02 N + 1.76.
    for (int bits : {8, 12, 16}) {
        AdcStats a;
        Configure(a, bits);
        const double amplitude = std::ldexp(1.0, bits - 1) - 1.0;
        Analyse(a, Synthesize({kOrder, {{401, amplitude, 0.3}}}));
        const double textbook = 6.02 * bits + 1.76;
        EXPECT_NEAR(a.Sinad(), textbook, 3.0) << bits;
        EXPECT_NEAR(a.Enob(), bits, 0.5) << bits;
        EXPECT_NEAR(a.IdealSnr(), textbook, 1e-9);
        EXPECT_TRUE(Near(a.FundamentalBin(), 401)) << a.FundamentalBin();
    }
}

TEST(AdcStatsMetrics, WhiteNoiseReadsTwoAndAHalfDbBelowTextbook) {
    // Independent noise in every bin: the fold adds the magnitudes of two independent
    // bins, whose mean square is (2 + pi/2) times one bin's, while the tone's two folded
    // bins give it 4 times its one-sided share. SINAD and S/N thus read
    // 10 log10(4 / (4 + pi)) = -2.52 dB from the textbook A^2/2 / sigma^2.
    const double amplitude = 30000.0;
    const double sigma = amplitude / std::sqrt(2.0) / 1000.0;  // textbook 60 dB
    AdcStats a;
    Configure(a);
    Analyse(a, Synthesize({kOrder, {{401, amplitude}}, 0.0, sigma, false, 11}));
    const double departure = 10.0 * std::log10(4.0 / (4.0 + std::acos(-1.0)));
    EXPECT_NEAR(a.Sinad(), 60.0 + departure, 0.3);
    EXPECT_NEAR(a.Snr(), 60.0 + departure, 0.3);
}

TEST(AdcStatsMetrics, InjectedHarmonicsAreFoundAndGiveTheirThd) {
    AdcStats a;
    Configure(a);
    const double amplitude = 30000.0;
    const int bin = 201;
    Analyse(a, Synthesize({kOrder,
                           {{bin, amplitude},
                            {2.0 * bin, Db(amplitude, -60.0), 1.0},
                            {3.0 * bin, Db(amplitude, -70.0), 2.0}}}));
    EXPECT_TRUE(Near(a.HarmonicBin(0), 2 * bin)) << a.HarmonicBin(0);
    EXPECT_TRUE(Near(a.HarmonicBin(1), 3 * bin)) << a.HarmonicBin(1);
    const double thd = std::sqrt(1e-6 + 1e-7);  // -60 and -70 dBc added as powers
    EXPECT_NEAR(a.ThdPercent(), thd * 100.0, 0.002);
    EXPECT_NEAR(a.ThdDb(), -20.0 * std::log10(thd), 0.1);
    EXPECT_NEAR(a.Sfdr(), 60.0, 0.1);  // the 2nd harmonic is the largest spur
}

TEST(AdcStatsMetrics, SfdrEqualsTheLargestInjectedSpur) {
    struct Case {
        double spurBin;
        double spurDbc;
        double harmonicDbc;
    };
    const Case cases[] = {{700, -72.0, -90.0}, {1500, -55.0, -80.0}, {90, -65.0, -75.0}};
    for (const Case& c : cases) {
        AdcStats a;
        Configure(a);
        const double amplitude = 30000.0;
        Analyse(a, Synthesize({kOrder,
                               {{301, amplitude},
                                {602, Db(amplitude, c.harmonicDbc)},
                                {c.spurBin, Db(amplitude, c.spurDbc), 0.5}}}));
        EXPECT_NEAR(a.Sfdr(), -c.spurDbc, 0.1) << c.spurBin;
        EXPECT_TRUE(Near(a.SpurBin(), std::int64_t(c.spurBin))) << a.SpurBin();
    }
}

TEST(AdcStatsMetrics, DegenerateInputsNeverCrashProcess) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::vector<double>> frames = {
        std::vector<double>(4096, 0.0),
        std::vector<double>(4096, 1234.0),
        std::vector<double>(4096, nan),
        std::vector<double>(4096, inf),
        std::vector<double>(4096, -1e300),
        [&] {
            auto x = Synthesize({kOrder, {{100, 20000.0}}, 0.0, 2.0});
            x[17] = nan;
            x[99] = inf;
            return x;
        }(),
        {},  // no samples at all
    };
    for (FftWindow window : {FftWindow::None, FftWindow::Blackman, FftWindow::Kaiser}) {
        for (bool im : {false, true}) {
            for (const auto& frame : frames) {
                AdcStats a;
                Configure(a, 16, window);
                a.SetIntermodulationMode(im);
                a.SetKeepDc(true);
                Analyse(a, frame);
                EXPECT_EQ(a.Magnitude().size(), 4096u);
            }
        }
    }
    // Silence has no tone: every figure stays 0.
    AdcStats a;
    Configure(a);
    Analyse(a, frames[0]);
    EXPECT_EQ(a.Snr(), 0.0);
    EXPECT_EQ(a.Enob(), 0.0);
}

TEST(AdcStatsMetrics, PeakAtDcOrNextToItMeasuresNothing) {
    AdcStats a;
    Configure(a);
    a.SetKeepDc(true);
    Analyse(a, Synthesize({kOrder, {{3, 30000.0}}, 0.0, 2.0}));
    EXPECT_LE(a.BinStats().IndexOfMaximum(), 4u);
    for (double figure :
         {a.Snr(), a.Sinad(), a.Sfdr(), a.ThdPercent(), a.Enob(), a.NoisePerBin()}) {
        EXPECT_EQ(figure, 0.0);
    }
}

TEST(AdcStatsMetrics, SnrIsLimitedByTheIdealConverterButSinadIsNot) {
    AdcStats a;
    Configure(a, 16);
    // Unquantised, with noise 130 dB below the tone.
    Analyse(a, Synthesize({kOrder, {{501, 30000.0}}, 0.0, Db(30000.0, -133.0), false}));
    EXPECT_NEAR(a.Snr(), 98.08, 1e-9);
    EXPECT_GT(a.Sinad(), 110.0);
}

TEST(AdcStatsMetrics, EnobWhenSinadCannotBeComputed) {
    AdcStats a;
    Configure(a);
    a.Reset();
    a.AddRealSamples(Synthesize({kOrder, {{501, 30000.0}}, 0.0, 2.0}));
    a.SetExtent(0, 300);  // an empty band set by hand: no signal
    a.SetExtent(1, 300);
    a.Process();
    EXPECT_EQ(a.Extent(0), 300u);
    EXPECT_EQ(a.Extent(1), 300u);
    EXPECT_EQ(a.Sinad(), 0.0);
    EXPECT_NEAR(a.Enob(), -0.2924, 1e-4);
}

TEST(AdcStatsMetrics, ExtentsSetByHandAreUsedAsTheyAre) {
    AdcStats a;
    Configure(a);
    const auto frame = Synthesize({kOrder, {{501, 30000.0}}, 0.0, 2.0});
    Analyse(a, frame);
    const auto automatic = a.Extents();
    EXPECT_LT(automatic[0], 500u);
    EXPECT_GT(automatic[1], 501u);

    a.Reset();
    a.AddRealSamples(frame);
    a.SetExtent(0, 480);  // only the left one: the pair is not filled in
    a.Process();
    EXPECT_EQ(a.Extent(0), 480u);
    EXPECT_EQ(a.Extent(1), 0u);

    a.Reset();
    a.AddRealSamples(frame);
    a.SetExtent(0, 490);
    a.SetExtent(1, 520);
    a.Process();
    EXPECT_EQ(a.Extent(0), 490u);
    EXPECT_EQ(a.Extent(1), 520u);
    EXPECT_GT(a.Sinad(), 75.0);
}

TEST(AdcStatsMetrics, ThirdHarmonicAliasesAroundTheNyquistBin) {
    // A tone at bin 1500 of 4096: its 3rd harmonic (4500) aliases to |4096 - 4500| = 404.
    AdcStats a;
    Configure(a);
    const double amplitude = 30000.0;
    Analyse(a, Synthesize({kOrder, {{1500, amplitude}, {404, Db(amplitude, -70.0)}}, 0.0, 2.0}));
    EXPECT_TRUE(Near(a.HarmonicBin(1), 404)) << a.HarmonicBin(1);
    EXPECT_NEAR(a.ThdPercent(), 100.0 * Db(1.0, -70.0), 0.003);
}

TEST(AdcStatsMetrics, NoBinsPerHarmonicMeansNoThdAndNoSfdr) {
    AdcStats a;
    Configure(a);
    a.SetBinsPerHarmonic(0);
    Analyse(a, Synthesize({kOrder, {{201, 30000.0}, {402, 30.0}}, 0.0, 2.0}));
    EXPECT_EQ(a.HarmonicPower(), 0.0);
    EXPECT_EQ(a.ThdPercent(), 0.0);
    EXPECT_EQ(a.ThdDb(), 0.0);
    EXPECT_EQ(a.Sfdr(), 0.0);
    EXPECT_GT(a.Snr(), 0.0);
}

TEST(AdcStatsMetrics, HarmonicAliasedOntoTheFundamentalIsNotTakenForOne) {
    // Bin 1023 of 4096: the 3rd harmonic aliases to 1027, inside the fundamental's band.
    // Counting the fundamental as its own harmonic would read a THD of about 141 %.
    AdcStats a;
    Configure(a, 16, FftWindow::Blackman);
    const double amplitude = 30000.0;
    Analyse(a, Synthesize({kOrder, {{1023, amplitude}, {2046, Db(amplitude, -80.0)}}, 0.0, 2.0}));
    EXPECT_LT(a.ThdPercent(), 0.1);
    for (std::int32_t h : a.HarmonicBins()) {
        EXPECT_FALSE(h > std::int32_t(a.Extent(0)) && h < std::int32_t(a.Extent(1))) << h;
    }
    EXPECT_TRUE(Near(a.HarmonicBin(0), 2046, 2)) << a.HarmonicBin(0);
}

TEST(AdcStatsMetrics, SpurNextToDcWithKeepDcStillGivesTheFigures) {
    // A small DC is the largest noise value at bin 0; its sum over -B ... B is limited to
    // the spectrum instead of ending the measurement.
    AdcStats a;
    Configure(a);
    a.SetKeepDc(true);
    const double amplitude = 30000.0;
    Analyse(a, Synthesize({kOrder, {{301, amplitude}}, Db(amplitude, -60.0), 2.0}));
    EXPECT_EQ(a.SpurBin(), 0);
    EXPECT_GT(a.Snr(), 40.0);  // the DC counts as noise
    EXPECT_GT(a.NoisePerBin(), 0.0);
    EXPECT_GT(a.ThdDb(), 0.0);
    // DC reads twice its value (factor 2 of the one-sided spectrum), so 6 dB less.
    EXPECT_NEAR(a.Sfdr(), 60.0 - 20.0 * std::log10(2.0) + 20.0 * std::log10(std::sqrt(2.0)), 0.2);
}

TEST(AdcStatsMetrics, ExcludedRangesLeaveTheirSpurOutAndTheNextSpurIsMeasured) {
    AdcStats a;
    Configure(a);
    const double amplitude = 30000.0;
    const auto frame = Synthesize(
        {kOrder,
         {{301, amplitude}, {700, Db(amplitude, -50.0), 0.2}, {900, Db(amplitude, -80.0), 0.7}},
         0.0,
         2.0});
    Analyse(a, frame);
    EXPECT_NEAR(a.Sfdr(), 50.0, 0.1);
    const double noiseBefore = a.Noise();

    a.AddExclusionRange(680, 720);
    Analyse(a, frame);  // Reset keeps exclusion ranges
    EXPECT_NEAR(a.Sfdr(), 80.0, 0.2);
    EXPECT_TRUE(Near(a.SpurBin(), 900)) << a.SpurBin();
    EXPECT_LT(a.Noise(), noiseBefore / 10.0);

    a.ClearExclusionRanges();
    Analyse(a, frame);
    EXPECT_NEAR(a.Sfdr(), 50.0, 0.1);
}

// The noise leaves out bins strictly inside an exclusion range or within bins-per-harmonic
// of a harmonic, however those ranges overlap.
TEST(AdcStatsMetrics, NoiseLeavesOutOverlappingRangesOnce) {
    AdcStats a;
    Configure(a);
    a.SetHarmonics(3);
    a.SetBinsPerHarmonic(3);
    const FrameSpec frame{kOrder, {{301, 12000.0}, {602, 60.0, 0.2}, {903, 20.0, 0.7}}, 0.0, 3.0};
    a.AddExclusionRange(590, 610);  // around the 2nd harmonic's band
    a.AddExclusionRange(600, 640);  // overlapping the first
    a.AddExclusionRange(1500, 1502);
    Analyse(a, Synthesize(frame));
    ASSERT_GT(a.Sinad(), 0.0);

    const auto left = [&a](std::int64_t b) {
        for (const AdcStats::Range& r : a.ExclusionRanges()) {
            if (b > r.start && b < r.end) {
                return true;
            }
        }
        for (const std::int32_t h : a.HarmonicBins()) {
            if (b > h - 3 && b < h + 3) {
                return true;
            }
        }
        return false;
    };
    double squares = 0.0;
    for (std::int64_t b = 0; b < 2048; ++b) {
        const bool band = b >= a.Extent(0) && b < a.Extent(1);
        // Keep DC is off: the noise starts at half / 1000 = 2.
        if (!band && b >= 2 && !left(b)) {
            squares += a.Magnitude()[static_cast<std::size_t>(b)] *
                       a.Magnitude()[static_cast<std::size_t>(b)];
        }
    }
    EXPECT_NEAR(a.Noise(), std::sqrt(squares), 1e-9 * a.Noise());
}

TEST(AdcStatsMetrics, IntermodulationFindsBothTonesProductsAndTheRealSpur) {
    AdcStats a;
    Configure(a);
    a.SetIntermodulationMode(true);
    const double a1 = 16000.0;
    const double a2 = 14000.0;
    const double spur = Db(a1, -67.0);
    Analyse(a, Synthesize({kOrder,
                           {{400, a1},
                            {600, a2, 0.4},
                            {200, Db(a1, -75.0), 1.1},  // 2 f1 - f2
                            {800, Db(a1, -78.0), 0.6},  // 2 f2 - f1
                            {1500, spur, 0.9}},
                           0.0,
                           2.0}));
    EXPECT_TRUE(Near(a.FundamentalBin(), 400)) << a.FundamentalBin();
    EXPECT_TRUE(Near(a.SecondToneBin(), 600)) << a.SecondToneBin();
    EXPECT_LT(a.Extent(2), 600u);
    EXPECT_GT(a.Extent(3), 600u);
    const auto& products = a.HarmonicBins();
    auto has = [&products](std::int64_t bin) {
        for (std::int32_t p : products) {
            if (Near(p, bin)) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(has(200));
    EXPECT_TRUE(has(800));
    // The spur lies above the second tone's band, which the noise accumulator skips; it
    // must still be measured at its own bin. Signal holds both tones.
    EXPECT_TRUE(Near(a.SpurBin(), 1500)) << a.SpurBin();
    const double expected = 20.0 * std::log10(std::sqrt(a1 * a1 + a2 * a2) / spur);
    EXPECT_NEAR(a.Sfdr(), expected, 0.2);
}

TEST(AdcStatsMetrics, NoisePerBinUsesTheWindowsBandwidth) {
    const double amplitude = 30000.0;
    const auto frame = Synthesize({kOrder, {{301, amplitude}}, 0.0, 20.0});
    AdcStats a;
    Configure(a, 16, FftWindow::Hamming);
    Analyse(a, frame);
    EXPECT_NEAR(a.NoisePerBin(), a.Noise() / std::sqrt(1.37 * 2048), 1e-12);
    EXPECT_GT(a.NoisePerBin(), 0.0);
}

}  // namespace
}  // namespace korvane

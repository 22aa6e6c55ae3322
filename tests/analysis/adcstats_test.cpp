#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "analysis/adcstats.h"
#include "analysis/alignedmemory.h"
#include "signals.h"

namespace korvane {
namespace {

using testing::Analyse;
using testing::FrameSpec;
using testing::Synthesize;

constexpr int kOrder = 7;
constexpr std::uint32_t kN = 128;
constexpr std::uint32_t kHalf = 64;

void Configure(AdcStats& a, FftWindow window, bool keepDc) {
    a.SetOrder(kOrder);
    a.SetBits(16);
    a.SetWindow(window);
    a.SetKeepDc(keepDc);
}

TEST(AdcStatsSpectrum, RealToneFoldsOntoBinsKAndKMinusOne) {
    AdcStats a;
    Configure(a, FftWindow::None, true);
    Analyse(a, Synthesize({kOrder, {{10, 1000.0}}, 0.0, 0.0, false}));
    const std::vector<double>& m = a.Magnitude();
    // Folded bin i adds unfolded bins i and N-1-i; the tone's image at N-10 lands on 9.
    EXPECT_NEAR(m[10], 1000.0, 1e-3);
    EXPECT_NEAR(m[9], 1000.0, 1e-3);
    EXPECT_NEAR(m[11], 0.0, 1e-3);
    // The second half holds the former second half reversed: bin N-10 sits at half + 9.
    EXPECT_NEAR(m[kHalf + 9], 1000.0, 1e-3);
    EXPECT_EQ(a.BinStats().IndexOfMaximum(), 9u);  // first of the (nearly) equal pair
    EXPECT_NEAR(a.RealViewDb()[10], 20.0 * std::log10(1000.0 / 32768.0), 1e-4);
}

TEST(AdcStatsSpectrum, ComplexViewIsTwoSidedAndPhaseFolds) {
    AdcStats a;
    Configure(a, FftWindow::None, true);
    a.Reset();
    for (std::uint32_t i = 0; i < kN; ++i) {
        // A single tone at -5 bins: all its energy in unfolded bin N-5.
        const double angle = -2.0 * std::numbers::pi * 5 * i / kN;
        a.AddComplexSample(4000.0 * std::cos(angle), 4000.0 * std::sin(angle));
    }
    a.Process();
    // Index 0 is the most negative frequency and N/2 is DC, so -5 sits at N/2 - 5.
    EXPECT_EQ(a.ComplexViewPeak(), kHalf - 5);
    EXPECT_NEAR(a.ComplexViewDb()[kHalf - 5], 20.0 * std::log10(2 * 4000.0 / 32768.0), 1e-4);
    // Folded: unfolded N-5 lands on folded bin 4 (N-1-4).
    EXPECT_NEAR(a.Magnitude()[4], 8000.0, 1e-2);
    EXPECT_NEAR(a.Magnitude()[5], 0.0, 1e-2);
    // The phase vector folds the same way; its second half is the old one reversed.
    EXPECT_NEAR(a.Phase()[kHalf + 4], a.Engine().PhaseData()[kN - 5], 1e-6);
    EXPECT_NEAR(a.SampleStats().Mean(), 4000.0, 1e-6);  // moduli of complex samples
}

TEST(AdcStatsSpectrum, BlankedDcAndEmptyBinsReadTheFloor) {
    AdcStats a;
    Configure(a, FftWindow::Hanning, false);
    Analyse(a, Synthesize({kOrder, {{20, 3000.0}}, 500.0, 0.0, false}));
    const float* u = a.Engine().MagnitudeData();
    EXPECT_EQ(u[0], u[2]);
    EXPECT_EQ(u[kN - 1], u[2]);
    EXPECT_NEAR(a.Magnitude()[0], 2.0 * u[2], 1e-9);

    // All zeros: every bin is at the floor of one count, -6.02 (bits - 1) dB.
    Analyse(a, std::vector<double>(kN, 0.0));
    for (double db : a.RealViewDb()) {
        EXPECT_NEAR(db, -90.309, 1e-3);
    }
}

TEST(AdcStatsFrontEnd, SamplesBeyondTheFrameAreIgnoredAndSettersReconfigure) {
    AdcStats a;
    Configure(a, FftWindow::None, false);
    a.Reset();
    EXPECT_EQ(a.Points(), kN);
    for (std::uint32_t i = 0; i < kN + 10; ++i) {
        a.AddRealSample(i < kN ? 1.0 : 1e6);
    }
    EXPECT_EQ(a.SampleCount(), kN);
    EXPECT_EQ(a.SampleStats().Maximum(), 1.0);

    a.SetOrder(8);
    EXPECT_FALSE(a.Configured());
    a.Reset();
    EXPECT_TRUE(a.Configured());
    EXPECT_EQ(a.Points(), 256u);
    EXPECT_EQ(a.Magnitude().size(), 256u);
    a.AddRealSample(2.0);
    a.AddRealSample(3.0);
    a.SetBits(12);
    a.AddRealSample(4.0);  // a sample after a setter re-configures, starting a new frame
    EXPECT_EQ(a.SampleCount(), 1u);
    EXPECT_EQ(a.FullScale(), 2048.0);
}

TEST(AdcStatsFrontEnd, HarmonicsAreLimitedToWhatTheAnalyserCanList) {
    // The count comes straight from a description file; one list entry and one search per
    // harmonic, so 2^31 of them would take gigabytes and never finish.
    AdcStats a;
    Configure(a, FftWindow::None, false);
    a.SetHarmonics(std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(a.Harmonics(), AdcStats::kMaxHarmonics);
    a.SetHarmonics(-3);
    EXPECT_EQ(a.Harmonics(), 0);
    a.SetHarmonics(7);
    EXPECT_EQ(a.Harmonics(), 7);
    Analyse(a, Synthesize({kOrder, {{21, 1000.0}}}));
    EXPECT_EQ(a.HarmonicsCount(), 7);
}

TEST(AdcStatsFrontEnd, ProcessAlwaysRaisesTheCompletionEvent) {
    AdcStats a;
    Configure(a, FftWindow::Blackman, false);
    int raised = 0;
    a.SetProcessCompletionEvent([&raised](const AdcStats&) { ++raised; });
    Analyse(a, std::vector<double>(kN, 0.0));  // nothing to measure
    Analyse(a, Synthesize({kOrder, {{30, 20000.0}}, 0.0, 3.0}));
    EXPECT_EQ(raised, 2);
}

TEST(AdcStatsFrontEnd, RepeatedFramesOfOneSizeAllocateNothing) {
    AdcStats a;
    a.SetOrder(10);
    a.SetWindow(FftWindow::Kaiser);
    a.SetAlpha(0.01f);
    const auto frame = Synthesize({10, {{101, 20000.0}}, 0.0, 2.0});
    Analyse(a, frame);
    const std::uint64_t pooled = AlignedMemoryManager::Instance().SystemAllocations();
    const double* magnitude = a.Magnitude().data();
    for (int i = 0; i < 3; ++i) {
        a.SetHarmonics(5 + i % 2);  // a setter re-configures but keeps the size
        Analyse(a, frame);
    }
    EXPECT_EQ(AlignedMemoryManager::Instance().SystemAllocations(), pooled);
    EXPECT_EQ(a.Magnitude().data(), magnitude);
}

TEST(AdcStatsFrontEnd, AveragingThroughTheAnalyser) {
    // Three frames half a frame apart, as the frequency page feeds them, then Process.
    AdcStats a;
    Configure(a, FftWindow::None, true);
    const double amplitudes[] = {1000.0, 2000.0, 6000.0};
    a.Reset();
    a.SetAveraging(true);
    for (double amplitude : amplitudes) {
        a.Reset();
        a.AddRealSamples(Synthesize({kOrder, {{12, amplitude}}, 0.0, 0.0, false}));
        ASSERT_TRUE(a.Accumulate());
    }
    a.SetAveraging(false);
    a.Process();
    EXPECT_NEAR(a.Magnitude()[12], 3000.0, 1e-2);
}

}  // namespace
}  // namespace korvane

/*
 * Drives the Fourier engine the way callers do: fill InputData, call Transform, then read
 * MagnitudeData, PhaseData or OutputData. The tests cover scaling, power spectra, DC blanking,
 * frame averaging finished by a plain transform, failure reporting and clamping of the order.
 * PrepareEngine sets the order, window and magnitude output shared by most tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "analysis/accessdatagram.h"
#include "analysis/fourier.h"

namespace korvane {
namespace {

constexpr int kOrder = 7;
// Order 7 gives 128 points.
constexpr std::uint32_t kN = 1u << kOrder;

// Fills the engine's input with amplitude * cos(2 pi k n / N + phase).
void Tone(Fourier& fourier, double amplitude, int bin, double phase = 0.0, double dc = 0.0) {
    std::complex<float>* in = fourier.InputData();
    for (std::uint32_t i = 0; i < kN; ++i) {
        // bin whole cycles fit in kN samples, so the tone falls exactly on one bin; a phase of
        // -pi/2 turns the cosine into a sine.
        const double x = amplitude * std::cos(2.0 * std::numbers::pi * bin * i / kN + phase) + dc;
        in[i] = std::complex<float>(static_cast<float>(x), 0.0f);
    }
}

void PrepareEngine(Fourier& fourier, FftWindow window) {
    fourier.SetOrder(kOrder);
    fourier.SetWindow(window);
    fourier.SetMagnitudeWanted(true);
}

TEST(Fourier, ToneReadsItsAmplitudeAndPhaseInDegrees) {
    Fourier fourier;
    PrepareEngine(fourier, FftWindow::None);
    Tone(fourier, 0.75, 10, -std::numbers::pi / 2);  // a sine
    ASSERT_TRUE(fourier.Transform());
    const float* magnitude = fourier.MagnitudeData();
    EXPECT_NEAR(magnitude[10], 0.75, 1e-6);       // factor 2 restores the amplitude
    EXPECT_NEAR(magnitude[kN - 10], 0.75, 1e-6);  // and its mirror
    EXPECT_NEAR(magnitude[11], 0.0, 1e-6);
    // The phase is reported in degrees: the sine lags the cosine by 90.
    EXPECT_NEAR(fourier.PhaseData()[10], -90.0, 1e-3);
    // Half of the amplitude lies in each mirrored bin: 0.75 / 2 = 0.375, negative and imaginary
    // for a sine.
    EXPECT_NEAR(fourier.OutputData()[10].imag(), -0.375, 1e-6);  // divided by N

    fourier.SetPowerSpectrum(true);
    ASSERT_TRUE(fourier.Transform());
    // The power figure is 2 * 0.375^2 = 0.28125.
    EXPECT_NEAR(fourier.MagnitudeData()[10], 2.0 * 0.375 * 0.375, 1e-6);
}

TEST(Fourier, BlankDcCopiesBinTwoOverBothEnds) {
    Fourier fourier;
    PrepareEngine(fourier, FftWindow::Hanning);
    fourier.SetBlankDc(true);
    Tone(fourier, 0.5, 20, 0.0, 0.3);
    ASSERT_TRUE(fourier.Transform());
    const float* magnitude = fourier.MagnitudeData();
    for (std::uint32_t bin : {0u, 1u, kN - 2, kN - 1}) {
        EXPECT_EQ(magnitude[bin], magnitude[2]) << bin;
    }
    EXPECT_GT(magnitude[2], 0.0f);  // the DC leaks into bin 2 through the window

    fourier.SetBlankDc(false);
    ASSERT_TRUE(fourier.Transform());
    // The symmetric Hann window's mean is 1/2 - 1/(2N).
    EXPECT_NEAR(fourier.MagnitudeData()[0], 2 * 0.3 * (0.5 - 0.5 / kN), 1e-4);
}

TEST(Fourier, AveragingThreeFramesThenAFinishingTransform) {
    Fourier fourier;
    PrepareEngine(fourier, FftWindow::None);
    fourier.SetAveraging(true);
    const double amplitudes[] = {0.1, 0.2, 0.6};
    for (double a : amplitudes) {
        Tone(fourier, a, 5);
        ASSERT_TRUE(fourier.Transform());
    }
    // Each averaging transform adds one frame to the count.
    EXPECT_EQ(fourier.AveragedCount(), 3u);
    fourier.SetAveraging(false);
    Tone(fourier, 0.9, 5, std::numbers::pi / 4);
    ASSERT_TRUE(fourier.Transform());
    // The finishing transform reports the mean (0.1 + 0.2 + 0.6) / 3 = 0.3.
    EXPECT_NEAR(fourier.MagnitudeData()[5], 0.3, 1e-6);  // (a + b + c) / 3, not d
    EXPECT_NEAR(fourier.PhaseData()[5], 45.0, 1e-3);     // the phase of d
    // Finishing resets the count to 0.
    EXPECT_EQ(fourier.AveragedCount(), 0u);

    // The next transform is a plain one again.
    ASSERT_TRUE(fourier.Transform());
    // The input still holds the 0.9 tone, so the plain transform reads it directly.
    EXPECT_NEAR(fourier.MagnitudeData()[5], 0.9, 1e-6);
}

TEST(Fourier, AveragingSwitchedOnBeforeTheFirstTransformStartsFromZero) {
    Fourier fourier;
    // Averaging starts before any order is set, and the result still matches the single frame, so
    // the accumulator starts at zero.
    fourier.SetAveraging(true);  // nothing prepared yet
    fourier.SetOrder(kOrder);
    fourier.SetWindow(FftWindow::None);
    fourier.SetMagnitudeWanted(true);
    Tone(fourier, 0.5, 7);
    ASSERT_TRUE(fourier.Transform());
    fourier.SetAveraging(false);
    ASSERT_TRUE(fourier.Transform());
    EXPECT_NEAR(fourier.MagnitudeData()[7], 0.5, 1e-6);
    EXPECT_NEAR(fourier.MagnitudeData()[30], 0.0, 1e-6);
}

TEST(Fourier, FailuresAreReported) {
    Fourier fourier;
    PrepareEngine(fourier, FftWindow::None);
    // A 16-point buffer cannot hold 128 points, so Transform refuses it.
    Buffer small(16, 2, 0);
    EXPECT_FALSE(fourier.Transform(small, fourier.OutputBuffer()));
    fourier.SetWindow(static_cast<FftWindow>(8));
    EXPECT_FALSE(fourier.Transform());
    fourier.SetWindow(FftWindow::Kaiser);
    EXPECT_TRUE(fourier.Transform());
    // Normalisation 7 is invalid, so Prepare leaves no specification and Transform fails.
    fourier.SetNormalisation(7);
    fourier.Prepare();
    EXPECT_FALSE(fourier.HasSpecification());
    EXPECT_FALSE(fourier.Transform());
}

TEST(Fourier, OrdersOutsideTheSupportedRangeTakeTheNearest) {
    Fourier fourier;
    // Order 3 is below the smallest size and is raised to 7, and the input buffer is resized to
    // 128 points to match.
    fourier.SetOrder(3);
    EXPECT_EQ(fourier.Points(), 128u);
    EXPECT_TRUE(fourier.HasSpecification());
    EXPECT_EQ(IppComplexDG(fourier.InputBuffer()).Count(), 128u);
}

}  // namespace
}  // namespace korvane

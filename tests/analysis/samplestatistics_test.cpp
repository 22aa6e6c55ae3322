/*
 * Checks SampleStatistics through its public calls only. An empty object must read zeros, with 8
 * bits and a full scale of 256. Reset must drop the samples but keep the bits. The extremes report
 * the index of the first sample that reached them. Range in dB and ideal SNR follow from the bit
 * count, and the bit count follows from a full scale.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/samplestatistics.h"

namespace korvane {
namespace {

TEST(SampleStatistics, EmptyReadsZero) {
    SampleStatistics s;
    EXPECT_EQ(s.Minimum(), 0.0);
    EXPECT_EQ(s.Maximum(), 0.0);
    EXPECT_EQ(s.Delta(), 0.0);
    EXPECT_EQ(s.Mean(), 0.0);
    EXPECT_EQ(s.StandardDeviation(), 0.0);
    EXPECT_EQ(s.Bits(), 8);
    EXPECT_EQ(s.FullScale(), 256.0);
}

// The 100 added before Reset must leave no trace in the count, the extremes or the sums.
TEST(SampleStatistics, ThreeValuesWithEqualMaxima) {
    SampleStatistics s;
    s.Add(100.0);
    s.Reset();
    s.Add(3.0);
    s.Add(-1.0);
    s.Add(3.0);
    EXPECT_EQ(s.Count(), 3u);
    EXPECT_EQ(s.Minimum(), -1.0);
    EXPECT_EQ(s.IndexOfMinimum(), 1u);
    EXPECT_EQ(s.Maximum(), 3.0);
    EXPECT_EQ(s.IndexOfMaximum(), 0u);  // the first of equal maxima
    EXPECT_EQ(s.Delta(), 4.0);
    EXPECT_DOUBLE_EQ(s.Mean(), 5.0 / 3.0);
    // Worked: the sum is 5 and the sum of squares is 9 + 1 + 9 = 19. (19 − 5²/3) / (3 − 1) =
    // 5.333, whose root is 2.3094, so the deviation divides by n − 1.
    EXPECT_NEAR(s.StandardDeviation(), std::sqrt((19.0 - 25.0 / 3.0) / 2.0), 1e-12);
    EXPECT_NEAR(s.StandardDeviation(), 2.3094, 1e-4);
    EXPECT_EQ(s.SumOfSquares(), 19.0);
}

TEST(SampleStatistics, OneValue) {
    SampleStatistics s;
    s.Add(7.0);
    EXPECT_EQ(s.Mean(), 7.0);
    EXPECT_EQ(s.StandardDeviation(), 0.0);
    EXPECT_EQ(s.Delta(), 0.0);
    // With one sample the delta is 0 and 8 bits give 20·log10((0 + 1) / 256) = −48.16 dB, so the
    // range counts one code more than the delta.
    EXPECT_NEAR(s.RangeDb(), -48.16, 0.005);
}

TEST(SampleStatistics, FullSixteenBitSwingIsZeroDb) {
    SampleStatistics s;
    s.SetBits(16);
    s.Add(-32768.0);
    s.Add(32767.0);
    // (32767 − (−32768) + 1) / 65536 = 1, which is 0 dB.
    EXPECT_NEAR(s.RangeDb(), 0.0, 1e-12);
}

TEST(SampleStatistics, IdealSnrAndFullScaleBits) {
    SampleStatistics s;
    s.SetBits(12);
    // Matches 6.02·bits + 1.76: 72.24 + 1.76 = 74.0 for 12 bits and 96.32 + 1.76 = 98.08 for 16.
    EXPECT_NEAR(s.IdealSnr(), 74.0, 1e-9);
    s.SetBits(16);
    EXPECT_NEAR(s.IdealSnr(), 98.08, 1e-9);
    EXPECT_EQ(s.FullScale(), 65536.0);

    // Bits is the smallest count with 2^bits at least the full scale: 1000 and 1024 need 10, 1025
    // needs 11. The full scale keeps the value given and is not rounded up to 2^bits.
    const std::pair<double, int> cases[] = {{1000.0, 10}, {1024.0, 10}, {1025.0, 11}};
    for (auto [fullScale, bits] : cases) {
        s.SetFullScale(fullScale);
        EXPECT_EQ(s.Bits(), bits) << fullScale;
        EXPECT_EQ(s.FullScale(), fullScale);
    }
}

TEST(SampleStatistics, ResetKeepsBitsAndForgetsTheOldMaximumPosition) {
    SampleStatistics s;
    s.SetBits(12);
    s.Add(1.0);
    s.Add(5.0);
    s.Reset();
    EXPECT_EQ(s.Bits(), 12);
    EXPECT_EQ(s.Count(), 0u);
    // NaN never replaces a maximum, so a stream of NaN must not inherit index 1.
    s.Add(std::nan(""));
    EXPECT_EQ(s.IndexOfMaximum(), 0u);
}

// A thousand equal values near 1e8 make the sum of squares and the squared sum cancel.
// Cancellation can leave a tiny negative variance, whose square root would be NaN.
TEST(SampleStatistics, DeviationOfNearlyEqualLargeValuesIsNotNaN) {
    SampleStatistics s;
    for (int i = 0; i < 1000; ++i) {
        s.Add(1e8 + 0.1);
    }
    EXPECT_FALSE(std::isnan(s.StandardDeviation()));
}

}  // namespace
}  // namespace korvane

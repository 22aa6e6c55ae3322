/*
 * Tests the dsp fast paths against the standard library. Log10Fast and Atan2Fast are checked over
 * wide random ranges and at special values, and Decibels with its floor for empty bins. The peak
 * searches must agree with std::max_element, and the stretch-wise mirrored fold must match the
 * whole fold. Each fast result is compared with what the library or the plain routine gives for
 * the same input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "analysis/fastmath.h"
#include "analysis/signalops.h"

namespace korvane::dsp {
namespace {

TEST(FastMath, Log10MatchesTheLibraryOverTheWholeRange) {
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> exponent(-300.0, 300.0);
    double worst = 0.0;
    for (int i = 0; i < 200000; ++i) {
        const double x = std::pow(10.0, exponent(random));
        const double want = std::log10(x);
        // Error is taken relative to the result, but never relative to less than 1. Near x = 1,
        // where the log is near 0, it is therefore an absolute error.
        worst = std::max(worst, std::fabs(Log10Fast(x) - want) / std::max(1.0, std::fabs(want)));
    }
    EXPECT_LT(worst, 1e-14);
    // Around 1, where the result is near 0, and on the mantissa's switch point.
    for (double x : {1.0, 1.0 + 1e-12, 1.0 - 1e-12, 1.4142135623730951, 1.4142135623730954, 2.0}) {
        EXPECT_NEAR(Log10Fast(x), std::log10(x), 1e-15) << x;
    }
    EXPECT_EQ(Log10Fast(std::numeric_limits<double>::infinity()),
              std::numeric_limits<double>::infinity());
    // The smallest normal double, 2^-1022, checks the bottom of the exponent range.
    EXPECT_NEAR(Log10Fast(std::numeric_limits<double>::min()), -307.6526555685888, 1e-12);
}

TEST(FastMath, Atan2MatchesTheLibraryIncludingSignsAndSpecialValues) {
    std::mt19937 random(9);
    std::uniform_real_distribution<float> value(-1e3f, 1e3f);
    float worst = 0.0f;
    for (int i = 0; i < 200000; ++i) {
        const float y = value(random);
        const float x = value(random);
        worst = std::max(worst, std::fabs(Atan2Fast(y, x) - std::atan2(y, x)));
    }
    // This bound is an absolute error in radians.
    EXPECT_LT(worst, 3e-7f);

    const float inf = std::numeric_limits<float>::infinity();
    const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, 1e-40f, inf, -inf};
    for (float y : specials) {
        for (float x : specials) {
            const float got = Atan2Fast(y, x);
            const float want = std::atan2(y, x);
            EXPECT_NEAR(got, want, 3e-7f) << y << ", " << x;
            // Signed zeros and infinities select results such as +0, -0, pi or -pi, so the sign
            // bit must match std::atan2 as well as the value.
            EXPECT_EQ(std::signbit(got), std::signbit(want)) << y << ", " << x;
        }
    }
    EXPECT_TRUE(std::isnan(Atan2Fast(std::nanf(""), 1.0f)));
    EXPECT_TRUE(std::isnan(Atan2Fast(1.0f, std::nanf(""))));
}

TEST(FastMath, DecibelsUseTheFloorForEmptyBinsAndTheLibraryForOddScales) {
    const std::vector<float> magnitude = {0.0f, -1.0f,    std::nanf(""),
                                          1.0f, 32768.0f, std::numeric_limits<float>::infinity()};
    std::vector<double> db(magnitude.size());
    // The second argument is the floor magnitude and the third is full scale, so dB is 20 log10(m
    // / 32768). Here 0, -1 and NaN fall to the floor's -90.3, 1.0 sits exactly on it, and 32768
    // gives 0.
    Decibels(magnitude.data(), 1.0, 32768.0, db.data(), magnitude.size());
    const double floorDb = 20.0 * std::log10(1.0 / 32768.0);
    EXPECT_NEAR(db[0], floorDb, 1e-12);
    EXPECT_NEAR(db[1], floorDb, 1e-12);
    EXPECT_NEAR(db[2], floorDb, 1e-12);
    EXPECT_NEAR(db[3], floorDb, 1e-12);
    EXPECT_NEAR(db[4], 0.0, 1e-12);
    EXPECT_EQ(db[5], std::numeric_limits<double>::infinity());

    // A scale the fast path cannot take still gives the library's answer.
    const std::vector<double> tiny = {1e-300, 0.0};
    std::vector<double> out(2);
    // Both values come out at 20 log10(1e-300 / 1e-290) = -200; the zero gets there by way of the
    // floor.
    Decibels(tiny.data(), 1e-300, 1e-290, out.data(), 2);
    EXPECT_NEAR(out[0], -200.0, 1e-9);
    EXPECT_NEAR(out[1], -200.0, 1e-9);
}

// The peak searches must pick what std::max_element picks: the first of equal maxima,
// never a NaN unless it stands first.
TEST(FastMath, PeakSearchesAgreeWithMaxElement) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::vector<double>> cases = {
        {1, 5, 3, 5, 2},
        {nan, 1, 9, 2},
        {1, nan, 9, nan, 9},
        {-0.0, 0.0, -1},
        {-inf, -inf},
        {3, 1, 2, 7, 7, 7, 7, 7, 0},
        {1, 2, 3, 4, 5, 6, 7, 9, 8},
    };
    for (const std::vector<double>& v : cases) {
        const auto expected =
            static_cast<std::size_t>(std::max_element(v.begin(), v.end()) - v.begin());
        // max_element keeps the first of equal values and never moves off a leading NaN, because
        // every comparison with NaN is false. A NaN later in the list is passed over.
        EXPECT_EQ(IndexOfFirstMaximum(v.data(), v.size()), expected);
    }
    const std::vector<double> nanFirst = {nan, 1, 9, 9};
    // IndexOfFirstLargest instead skips the leading NaN and finds the first 9.
    EXPECT_EQ(IndexOfFirstLargest(nanFirst.data(), nanFirst.size()), 2u);

    // Over several cache stretches, with the maximum repeated in a later stretch.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> level(0.0f, 100.0f);
    // Three full stretches plus a partial one. The two equal maxima sit in different stretches and
    // the first one must win, while db must match plain Decibels exactly.
    std::vector<float> magnitude(3 * kCacheStretch + 77);
    for (float& m : magnitude) {
        m = level(random);
    }
    magnitude[kCacheStretch + 5] = 1000.0f;
    magnitude[2 * kCacheStretch + 9] = 1000.0f;
    magnitude[0] = 0.0f;  // the floor
    std::vector<double> db(magnitude.size());
    std::vector<double> reference(magnitude.size());
    const std::size_t peak =
        DecibelsWithPeak(magnitude.data(), 0.5, 32768.0, db.data(), magnitude.size());
    Decibels(magnitude.data(), 0.5, 32768.0, reference.data(), magnitude.size());
    EXPECT_EQ(db, reference);
    EXPECT_EQ(peak, kCacheStretch + 5);
}

// One stretch of the fold: first-half bins add their mirror N-1-i, the second half keeps
// the mirrors reversed, and the decibels follow the folded first half.
TEST(FastMath, FoldStretchMatchesTheWholeFold) {
    std::vector<float> source(16);
    for (std::size_t i = 0; i < source.size(); ++i) {
        source[i] = static_cast<float>(i * i + 1);
    }
    std::vector<double> whole(16);
    // With source i*i + 1, whole[0] is 1 + 226, taking the value of its mirror bin 15. Second-half
    // bin 8 holds source[15] = 226.
    FoldMirrored(source.data(), whole.data(), 16);
    EXPECT_EQ(whole[0], 1.0 + 226.0);
    EXPECT_EQ(whole[8], 226.0);
    std::vector<double> folded(16, -1.0);
    std::vector<double> db(16, -1.0);
    // Arguments are 16 bins, a stretch of 3 from bin 2, floor 1 and full scale 2. Bins 2 to 4 and
    // their second-half slots 10 to 12 are written, and decibels are written only for 2 to 4.
    FoldMirroredDecibels(source.data(), 16, 2, 3, 1.0, 2.0, folded.data(), db.data());
    for (std::size_t i = 0; i < 16; ++i) {
        const bool inStretch = (i >= 2 && i < 5) || (i >= 10 && i < 13);
        EXPECT_EQ(folded[i], inStretch ? whole[i] : -1.0) << i;
        EXPECT_NEAR(db[i], i >= 2 && i < 5 ? 20.0 * std::log10(whole[i] / 2.0) : -1.0, 1e-12) << i;
    }
}

}  // namespace
}  // namespace korvane::dsp

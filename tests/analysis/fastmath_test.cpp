#include <gtest/gtest.h>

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
        worst = std::max(worst, std::fabs(Log10Fast(x) - want) / std::max(1.0, std::fabs(want)));
    }
    EXPECT_LT(worst, 1e-14);
    // Around 1, where the result is near 0, and on the mantissa's switch point.
    for (double x : {1.0, 1.0 + 1e-12, 1.0 - 1e-12, 1.4142135623730951, 1.4142135623730954, 2.0}) {
        EXPECT_NEAR(Log10Fast(x), std::log10(x), 1e-15) << x;
    }
    EXPECT_EQ(Log10Fast(std::numeric_limits<double>::infinity()),
              std::numeric_limits<double>::infinity());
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
    EXPECT_LT(worst, 3e-7f);

    const float inf = std::numeric_limits<float>::infinity();
    const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, 1e-40f, inf, -inf};
    for (float y : specials) {
        for (float x : specials) {
            const float got = Atan2Fast(y, x);
            const float want = std::atan2(y, x);
            EXPECT_NEAR(got, want, 3e-7f) << y << ", " << x;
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
    Decibels(tiny.data(), 1e-300, 1e-290, out.data(), 2);
    EXPECT_NEAR(out[0], -200.0, 1e-9);
    EXPECT_NEAR(out[1], -200.0, 1e-9);
}

}  // namespace
}  // namespace korvane::dsp

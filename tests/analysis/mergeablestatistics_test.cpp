#include "analysis/mergeablestatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace korvane {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// What one read of values shows.
StatisticsFigures OneRead(const std::vector<double>& values, double fullScale) {
    SampleStatistics statistics;
    statistics.SetFullScale(fullScale);
    statistics.AddRange(values.data(), values.size());
    return FiguresOf(statistics);
}

// The parts of values cut at each of cuts, read apart and appended in order.
StatisticsPart Merged(const std::vector<double>& values, const std::vector<std::size_t>& cuts) {
    StatisticsPart merged;
    std::size_t from = 0;
    for (std::size_t k = 0; k <= cuts.size(); ++k) {
        const std::size_t to = k < cuts.size() ? cuts[k] : values.size();
        PartAccumulator accumulator;
        accumulator.AddRange(values.data() + from, to - from);
        merged.Append(accumulator.Part());
        from = to;
    }
    return merged;
}

// Equal as the JSON of a run prints them: the same number, or both not numbers.
bool SameFigure(double a, double b, double relative) {
    if (std::isnan(a) || std::isnan(b) || std::isinf(a) || std::isinf(b)) {
        return std::isnan(a) == std::isnan(b) && (std::isnan(a) || a == b);
    }
    return std::fabs(a - b) <= relative * std::max(std::fabs(a), std::fabs(b));
}

void ExpectMergeIsOneRead(const std::vector<double>& values, const std::vector<std::size_t>& cuts,
                          const std::string& what) {
    const StatisticsFigures one = OneRead(values, 4096.0);
    const StatisticsFigures merged = Merged(values, cuts).Figures(4096.0);
    EXPECT_EQ(merged.count, one.count) << what;
    EXPECT_TRUE(SameFigure(merged.minimum, one.minimum, 0.0))
        << what << ": " << merged.minimum << " vs " << one.minimum;
    EXPECT_TRUE(SameFigure(merged.maximum, one.maximum, 0.0)) << what;
    EXPECT_TRUE(SameFigure(merged.delta, one.delta, 0.0)) << what;
    EXPECT_TRUE(SameFigure(merged.rangeDb, one.rangeDb, 0.0)) << what;
    EXPECT_TRUE(SameFigure(merged.mean, one.mean, 1e-12))
        << what << ": " << merged.mean << " vs " << one.mean;
    EXPECT_TRUE(SameFigure(merged.sdev, one.sdev, 1e-12))
        << what << ": " << merged.sdev << " vs " << one.sdev;
}

// Every way of cutting short sequences of NaN, infinities and numbers into two or three
// parts, one-value parts included: the minimum starts again after each NaN, the maximum
// never takes one, and the sums carry infinities and NaN as one read does.
TEST(MergeableStatistics, EveryCutOfNaNAndInfinitiesMergesAsOneRead) {
    const std::vector<std::vector<double>> sequences = {
        {3.0, -1.0, 3.0, 7.5},
        {kNaN, 2.0, -4.0, 1.0},
        {2.0, -4.0, kNaN, 5.0, 6.0},
        {-4.0, 1.0, kNaN},
        {kNaN, kNaN, kNaN},
        {1.0, kNaN, kInf},
        {kNaN, kInf, 2.0},
        {kInf, kInf},
        {-kInf, 3.0, -kInf},
        {kInf, -kInf, 1.0},
        {kNaN, 1e308, kInf, SampleStatistics::kLargest},
        {5.0},
    };
    for (std::size_t s = 0; s < sequences.size(); ++s) {
        const std::vector<double>& values = sequences[s];
        const std::string name = "sequence " + std::to_string(s);
        ExpectMergeIsOneRead(values, {}, name);
        for (std::size_t a = 1; a < values.size(); ++a) {
            ExpectMergeIsOneRead(values, {a}, name + " cut at " + std::to_string(a));
            for (std::size_t b = a + 1; b < values.size(); ++b) {
                ExpectMergeIsOneRead(
                    values, {a, b},
                    name + " cut at " + std::to_string(a) + ", " + std::to_string(b));
            }
        }
    }
}

// One value beside a million, and many small parts: the mean and deviation of the merge
// agree with one read to far better than 1e-9, on data whose mean is large beside its
// deviation (a converter at mid-scale with scaling on).
TEST(MergeableStatistics, RangesOfVeryUnequalSizeMergeAsOneRead) {
    std::mt19937_64 random(7);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<double> values(1000003);
    for (double& v : values) {
        v = static_cast<float>(2048.0 + 0.5 * noise(random));
    }
    ExpectMergeIsOneRead(values, {1}, "1 + the rest");
    ExpectMergeIsOneRead(values, {values.size() - 1}, "the rest + 1");
    ExpectMergeIsOneRead(values, {3, 4, 77, 500000, 999999}, "uneven");
    std::vector<std::size_t> many;
    for (std::size_t at = 4096; at < values.size(); at += 4096 + at % 1000) {
        many.push_back(at);
    }
    ExpectMergeIsOneRead(values, many, "hundreds of parts");
}

// The deviation is taken about the first value, so a large mean beside a small deviation
// keeps its digits (the sum of squares less the squared sum over the count kept none).
TEST(MergeableStatistics, DeviationKeepsItsDigitsBesideALargeMean) {
    std::mt19937_64 random(3);
    std::normal_distribution<double> noise(0.0, 1e-3);
    std::vector<double> values(100000);
    for (double& v : values) {
        v = static_cast<float>(1000.0 + noise(random));
    }
    long double mean = 0.0L;
    for (double v : values) {
        mean += v;
    }
    mean /= values.size();
    long double squares = 0.0L;
    for (double v : values) {
        squares += (v - mean) * (v - mean);
    }
    const double exact = std::sqrt(static_cast<double>(squares / (values.size() - 1)));
    EXPECT_NEAR(OneRead(values, 1.0).sdev, exact, 1e-9 * exact);

    // The same fed one at a time.
    SampleStatistics one;
    for (double v : values) {
        one.Add(v);
    }
    EXPECT_NEAR(one.StandardDeviation(), exact, 1e-9 * exact);
}

}  // namespace
}  // namespace korvane

#pragma once
// The time-domain statistics of one range of a channel in a form that merges with those of
// the neighbouring ranges into exactly what one read of their union shows, so that a long
// recording can be read in pieces, on several machines, and the pieces merged afterwards.

#include <cstddef>
#include <cstdint>
#include <limits>

#include "analysis/samplestatistics.h"

namespace korvane {

// The figures a read shows (SampleStatistics' rules), with a count that merged ranges may
// take beyond 32 bits.
struct StatisticsFigures {
    std::uint64_t count = 0;
    double minimum = 0.0;
    double maximum = 0.0;
    double delta = 0.0;
    double mean = 0.0;
    double sdev = 0.0;
    double rangeDb = 0.0;
};

StatisticsFigures FiguresOf(const SampleStatistics& statistics);

// What one range leaves for the merge. The mean and deviation travel as count, sum and the
// sum of squared deviations from the mean, combined by the pairwise update of Chan, Golub
// and LeVeque, which keeps its digits for ranges of any sizes. The minimum follows the
// read's rule, under which a NaN is the minimum until the next value replaces it, so a
// range is summed up by the minimum of its values after its last NaN and whether it holds
// one; NaN never becomes the maximum.
struct StatisticsPart {
    std::uint64_t count = 0;
    double sum = 0.0;
    double squaredDeviations = 0.0;
    // The minimum a read finds over this range when it enters it just after a NaN: of the
    // values after the range's last NaN; NaN when the range ends with one (or is empty).
    double minimum = std::numeric_limits<double>::quiet_NaN();
    // Of the values that are not NaN, starting from the read's initial -largest double.
    double maximum = -SampleStatistics::kLargest;
    // The range holds a NaN: what comes before it cannot change the minimum.
    bool nan = false;

    // Appends next, the range that starts where this one ends.
    void Append(const StatisticsPart& next);
    // What one read of the whole range shows; rangeDb against fullScale.
    StatisticsFigures Figures(double fullScale) const;

    friend bool operator==(const StatisticsPart&, const StatisticsPart&) = default;
};

// A read of one range: the statistics the read shows, and its part for a merge.
class PartAccumulator {
public:
    void AddRange(const double* values, std::size_t n);

    const SampleStatistics& Statistics() const { return m_statistics; }
    SampleStatistics& Statistics() { return m_statistics; }
    StatisticsPart Part() const;

private:
    SampleStatistics m_statistics;
    double m_restartedMinimum = std::numeric_limits<double>::quiet_NaN();
    bool m_nan = false;
};

}  // namespace korvane

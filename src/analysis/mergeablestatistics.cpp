/*
 * Sums up each contiguous range of a channel as a StatisticsPart and merges parts so that the
 * merged figures match one read of the whole span. PartAccumulator feeds values to
 * SampleStatistics while separately tracking a minimum restarted after each NaN, and Part()
 * packages count, sum, squared deviations, that minimum, the maximum and a NaN flag. Append folds
 * in the part that follows, and Figures turns the result into displayed values. Parts must be
 * appended in range order, because the minimum depends on where the last NaN falls.
 */
#include "analysis/mergeablestatistics.h"

#include <cmath>

namespace korvane {

StatisticsFigures FiguresOf(const SampleStatistics& statistics) {
    StatisticsFigures figures;
    figures.count = statistics.Count();
    figures.minimum = statistics.Minimum();
    figures.maximum = statistics.Maximum();
    figures.delta = statistics.Delta();
    figures.mean = statistics.Mean();
    figures.sdev = statistics.StandardDeviation();
    figures.rangeDb = statistics.RangeDb();
    return figures;
}

void StatisticsPart::Append(const StatisticsPart& next) {
    if (next.count == 0) {
        return;
    }
    // Copying next whole also keeps its NaN minimum and NaN flag.
    if (count == 0) {
        *this = next;
        return;
    }
    const double n1 = static_cast<double>(count);
    const double n2 = static_cast<double>(next.count);
    const double n = n1 + n2;
    // Difference of the two means. For example, count 2 with sum 4 (mean 2) and count 2 with sum 8
    // (mean 4) give delta 2, which adds 2·2·(2·2/4) = 4 to the squared deviations.
    const double delta = next.sum / n2 - sum / n1;
    squaredDeviations += next.squaredDeviations + delta * delta * (n1 * n2 / n);
    sum += next.sum;
    count += next.count;
    // A NaN in next, or one ending this range, starts the minimum again inside next.
    if (next.nan || std::isnan(minimum) || next.minimum < minimum) {
        minimum = next.minimum;
    }
    // next.maximum is never NaN, since a part's maximum only comes from a read's maximum or the
    // -largest default.
    if (next.maximum > maximum) {
        maximum = next.maximum;
    }
    nan = nan || next.nan;
}

StatisticsFigures StatisticsPart::Figures(double fullScale) const {
    StatisticsFigures figures;
    figures.count = count;
    if (count == 0) {
        figures.rangeDb = RangeInDb(0.0, 0.0, fullScale);
        return figures;
    }
    // A read starts its minimum at the largest finite double, which only a smaller value
    // or a NaN replaces.
    const double largest = SampleStatistics::kLargest;
    // Without a NaN, a minimum at or above the largest double, such as +infinity, shows as the
    // largest double, as a read starting from it would.
    figures.minimum = nan || minimum < largest ? minimum : largest;
    figures.maximum = maximum;
    figures.delta = figures.maximum - figures.minimum;
    figures.mean = sum / static_cast<double>(count);
    figures.sdev = SampleDeviation(count, squaredDeviations);
    figures.rangeDb = RangeInDb(figures.minimum, figures.maximum, fullScale);
    return figures;
}

void PartAccumulator::AddRange(const double* values, std::size_t n) {
    m_statistics.AddRange(values, n);
    // The read's minimum rule, started from NaN instead of the largest double.
    double minimum = m_restartedMinimum;
    bool nan = m_nan;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = values[i];
        // True when minimum is NaN, x is NaN or x is smaller, so a NaN becomes the minimum and the
        // next value replaces it.
        if (!(x >= minimum)) {
            minimum = x;
        }
        // x != x holds only for NaN.
        nan |= x != x;
    }
    m_restartedMinimum = minimum;
    m_nan = nan;
}

StatisticsPart PartAccumulator::Part() const {
    StatisticsPart part;
    part.count = m_statistics.Count();
    // An empty part keeps its defaults, which Append skips.
    if (part.count == 0) {
        return part;
    }
    part.sum = m_statistics.Sum();
    part.squaredDeviations = m_statistics.SquaredDeviations();
    part.minimum = m_restartedMinimum;
    part.maximum = m_statistics.Maximum();
    part.nan = m_nan;
    return part;
}

}  // namespace korvane

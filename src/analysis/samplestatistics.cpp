#include "analysis/samplestatistics.h"

#include <cmath>

namespace korvane {

void SampleStatistics::Reset() {
    m_count = 0;
    m_sum = 0.0;
    m_sumOfSquares = 0.0;
    m_shift = 0.0;
    m_shiftedSum = 0.0;
    m_shiftedSumOfSquares = 0.0;
    m_minimum = kLargest;
    m_maximum = -kLargest;
    // Cleared too, so that a stream whose values never replace the maximum (all NaN) does
    // not report the position found in the previous stream.
    m_indexOfMaximum = 0;
    m_indexOfMinimum = 0;
}

void SampleStatistics::AddRange(const double* values, std::size_t n) {
    if (n == 0) {
        return;
    }
    if (m_count == 0) {
        m_shift = values[0];
    }
    double minimum = m_minimum;
    double maximum = m_maximum;
    double sum = m_sum;
    double sumOfSquares = m_sumOfSquares;
    // Summed apart and added once: a long read adds many blocks, and the rounding of a
    // running total grows with the number of terms added to it.
    double shiftedSum = 0.0;
    double shiftedSumOfSquares = 0.0;
    const double shift = m_shift;
    std::uint32_t count = m_count;
    std::uint32_t indexOfMinimum = m_indexOfMinimum;
    std::uint32_t indexOfMaximum = m_indexOfMaximum;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = values[i];
        if (!(x >= minimum)) {
            minimum = x;
            indexOfMinimum = count;
        }
        if (x > maximum) {
            maximum = x;
            indexOfMaximum = count;
        }
        const double d = x - shift;
        sum += x;
        sumOfSquares += x * x;
        shiftedSum += d;
        shiftedSumOfSquares += d * d;
        ++count;
    }
    m_minimum = minimum;
    m_maximum = maximum;
    m_sum = sum;
    m_sumOfSquares = sumOfSquares;
    m_shiftedSum += shiftedSum;
    m_shiftedSumOfSquares += shiftedSumOfSquares;
    m_count = count;
    m_indexOfMinimum = indexOfMinimum;
    m_indexOfMaximum = indexOfMaximum;
}

void SampleStatistics::AddSummary(std::uint32_t count, double minimum, double maximum, double sum,
                                  double sumOfSquares) {
    // No early return for a count of 0: the count wraps as Add's does, and a block of
    // 2^32 values still adds its sums. Empty blocks hold +inf and -inf, which change nothing.
    if (!(minimum >= m_minimum)) {
        m_minimum = minimum;
        m_indexOfMinimum = m_count;
    }
    if (maximum > m_maximum) {
        m_maximum = maximum;
        m_indexOfMaximum = m_count;
    }
    // A count of 0 with extremes in order is a block of 2^32 values.
    const double n = count != 0 ? count : (minimum <= maximum ? 4294967296.0 : 0.0);
    if (m_count == 0 && n != 0.0) {
        m_shift = sum / n;
    }
    // The block's sums taken about the shift k: the sums of x - k and of (x - k)^2.
    m_shiftedSum += sum - n * m_shift;
    m_shiftedSumOfSquares += sumOfSquares - 2.0 * m_shift * sum + n * m_shift * m_shift;
    m_sum += sum;
    m_sumOfSquares += sumOfSquares;
    m_count += count;
}

void SampleStatistics::SetBits(int bits) {
    m_bits = bits;
    m_fullScale = std::ldexp(1.0, bits);
}

void SampleStatistics::SetFullScale(double fullScale) {
    m_fullScale = fullScale;
    if (fullScale > 0.0 && std::isfinite(fullScale)) {
        m_bits = static_cast<int>(std::ceil(std::log2(fullScale)));
    }
}

double SampleStatistics::Mean() const {
    return m_count == 0 ? 0.0 : m_sum / m_count;
}

double SampleStatistics::SquaredDeviations() const {
    return m_count == 0 ? 0.0 : m_shiftedSumOfSquares - m_shiftedSum * m_shiftedSum / m_count;
}

double SampleStatistics::StandardDeviation() const {
    return SampleDeviation(m_count, SquaredDeviations());
}

double SampleStatistics::RangeDb() const {
    return RangeInDb(Minimum(), Maximum(), m_fullScale);
}

double SampleDeviation(std::uint64_t count, double squaredDeviations) {
    if (count < 2) {
        return 0.0;
    }
    // The absolute value keeps rounding from taking a near-zero variance negative.
    return std::sqrt(std::fabs(squaredDeviations / (static_cast<double>(count) - 1.0)));
}

double RangeInDb(double minimum, double maximum, double fullScale) {
    return 20.0 * std::log10((std::fabs(maximum - minimum) + 1.0) / fullScale);
}

double SampleStatistics::IdealSnr() const {
    return m_bits * 6.02 + 1.76;
}

}  // namespace korvane

#include "analysis/samplestatistics.h"

#include <cmath>

namespace korvane {

void SampleStatistics::Reset() {
    m_count = 0;
    m_sum = 0.0;
    m_sumOfSquares = 0.0;
    m_minimum = kLargest;
    m_maximum = -kLargest;
    // Cleared too, so that a stream whose values never replace the maximum (all NaN) does
    // not report the position found in the previous stream.
    m_indexOfMaximum = 0;
    m_indexOfMinimum = 0;
}

void SampleStatistics::AddRange(const double* values, std::size_t n) {
    double minimum = m_minimum;
    double maximum = m_maximum;
    double sum = m_sum;
    double sumOfSquares = m_sumOfSquares;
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
        sum += x;
        sumOfSquares += x * x;
        ++count;
    }
    m_minimum = minimum;
    m_maximum = maximum;
    m_sum = sum;
    m_sumOfSquares = sumOfSquares;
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

double SampleStatistics::StandardDeviation() const {
    if (m_count < 2) {
        return 0.0;
    }
    const double n = m_count;
    // The absolute value keeps rounding from taking a near-zero variance negative.
    return std::sqrt(std::fabs((m_sumOfSquares - m_sum * m_sum / n) / (n - 1.0)));
}

double SampleStatistics::RangeDb() const {
    return 20.0 * std::log10((std::fabs(Maximum() - Minimum()) + 1.0) / m_fullScale);
}

double SampleStatistics::IdealSnr() const {
    return m_bits * 6.02 + 1.76;
}

}  // namespace korvane

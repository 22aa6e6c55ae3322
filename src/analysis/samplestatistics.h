#pragma once
// Running minimum, maximum, mean, deviation and range of a stream of values, fed one at a
// time and never stored; behind every statistic the viewer shows.

#include <cstddef>
#include <cstdint>

namespace korvane {

class SampleStatistics {
public:
    static constexpr double kLargest = 1.7976931348623157e308;

    void Reset();
    void Add(double x) {
        // Written as "not >=" so that the first value always becomes the minimum.
        if (!(x >= m_minimum)) {
            m_minimum = x;
            m_indexOfMinimum = m_count;
        }
        // Strictly greater: the first of equal maxima keeps the index.
        if (x > m_maximum) {
            m_maximum = x;
            m_indexOfMaximum = m_count;
        }
        if (m_count == 0) {
            m_shift = x;
        }
        const double d = x - m_shift;
        m_sum += x;
        m_sumOfSquares += x * x;
        m_shiftedSum += d;
        m_shiftedSumOfSquares += d * d;
        ++m_count;
    }

    // The same as Add for each value in order, with the running figures kept in registers.
    void AddRange(const double* values, std::size_t n);

    // Folds in count values known only by their extremes, sum and sum of squares (a block
    // of a recording's overview): the same figures as adding them one by one, up to the
    // rounding of the sums (the deviation loses what the block's own sums lose), for values
    // that are not NaN.
    void AddSummary(std::uint32_t count, double minimum, double maximum, double sum,
                    double sumOfSquares);

    void SetBits(int bits);
    // Callers pass a positive value; anything else leaves the bits as they are.
    void SetFullScale(double fullScale);

    std::uint32_t Count() const { return m_count; }
    double Minimum() const { return m_count == 0 ? 0.0 : m_minimum; }
    double Maximum() const { return m_count == 0 ? 0.0 : m_maximum; }
    double Delta() const { return Maximum() - Minimum(); }
    double Mean() const;
    double StandardDeviation() const;
    double RangeDb() const;
    double IdealSnr() const;

    double Sum() const { return m_sum; }
    double SumOfSquares() const { return m_sumOfSquares; }
    // Sum of the squared deviations from the mean, (count - 1) x variance: what the
    // deviation is taken from, and what partial results of a recording merge.
    double SquaredDeviations() const;
    // Position, since the last reset, of the value that last replaced the maximum or the
    // minimum; with magnitudes fed in bin order it is a bin number.
    std::uint32_t IndexOfMaximum() const { return m_indexOfMaximum; }
    std::uint32_t IndexOfMinimum() const { return m_indexOfMinimum; }
    int Bits() const { return m_bits; }
    double FullScale() const { return m_fullScale; }

private:
    std::uint32_t m_count = 0;
    double m_minimum = kLargest;
    double m_maximum = -kLargest;
    double m_sum = 0.0;
    double m_sumOfSquares = 0.0;
    // The deviation is taken from sums of the values less the first one: sum of squares
    // minus sum squared over count loses every digit when the mean is large beside the
    // deviation (a converter's mid-scale, scaled data), the shifted sums do not as long as
    // the first value lies within a few deviations of the mean.
    double m_shift = 0.0;
    double m_shiftedSum = 0.0;
    double m_shiftedSumOfSquares = 0.0;
    std::uint32_t m_indexOfMaximum = 0;
    std::uint32_t m_indexOfMinimum = 0;
    int m_bits = 8;
    double m_fullScale = 256.0;
};

// The sample standard deviation of count values from the sum of their squared deviations
// from the mean (0 for fewer than two values), and the range in dB of a span of values
// against a full scale: the one formula of each for a read and for merged partial reads.
double SampleDeviation(std::uint64_t count, double squaredDeviations);
double RangeInDb(double minimum, double maximum, double fullScale);

}  // namespace korvane

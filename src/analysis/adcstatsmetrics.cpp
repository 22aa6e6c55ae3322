// The measuring half of AdcStats: tones, their bands, harmonics or intermodulation
// products, noise, and the quality figures, all on the folded magnitude vector.

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "analysis/adcstats.h"
#include "analysis/movingaverage.h"

namespace korvane {
namespace {

constexpr double kSmallestPositive = std::numeric_limits<double>::denorm_min();
// 1 / 6.02, the bits per decibel of an ideal converter.
constexpr double kBitsPerDb = 0.166112956810631241;

bool Between(std::int64_t b, std::int64_t lo, std::int64_t hi) {
    return lo < b && b < hi;
}

}  // namespace

double AdcStats::MagnitudeAt(std::int64_t bin) const {
    if (bin < 0 || bin >= static_cast<std::int64_t>(m_magnitude.size())) {
        throw std::out_of_range("bin outside the spectrum");
    }
    return m_magnitude[static_cast<std::size_t>(bin)];
}

// Throws, as reading the bin would, when [begin, end) reaches past the spectrum; the loops
// over a checked range then read without a check per bin.
static void CheckRange(std::int64_t begin, std::int64_t end, std::size_t size) {
    if (begin < end && (begin < 0 || end > static_cast<std::int64_t>(size))) {
        throw std::out_of_range("bins outside the spectrum");
    }
}

double AdcStats::SquaresOver(std::int64_t begin, std::int64_t end) const {
    double sum = 0.0;
    for (std::int64_t b = begin; b < end; ++b) {
        const double m = MagnitudeAt(b);
        sum += m * m;
    }
    return sum;
}

// Sum of squares over bin - B ... bin + B, limited to the measured bins 0 ... half - 1 so
// that a spur or harmonic at the edge of the spectrum is still measured.
double AdcStats::ClampedSquaresAround(std::int64_t bin) const {
    const std::int64_t b = m_binsPerHarmonic;
    const std::int64_t first = std::max<std::int64_t>(bin - b, 0);
    const std::int64_t last =
        std::min<std::int64_t>(bin + b, static_cast<std::int64_t>(m_half) - 1);
    double sum = 0.0;
    for (std::int64_t i = first; i <= last; ++i) {
        const double m = MagnitudeAt(i);
        sum += m * m;
    }
    return sum;
}

bool AdcStats::Excluded(std::int64_t bin) const {
    for (const Range& range : m_exclusions) {
        if (Between(bin, range.start, range.end)) {
            return true;
        }
    }
    return false;
}

void AdcStats::CollectSkips(bool nearHarmonics, bool secondBand) {
    m_skips.clear();
    // The tests are strict: a range (a, b) leaves out a + 1 ... b - 1.
    const auto skipBetween = [this](std::int64_t lo, std::int64_t hi) {
        if (hi - lo >= 2) {
            m_skips.push_back(BinInterval{lo + 1, hi - 1});
        }
    };
    for (const Range& range : m_exclusions) {
        skipBetween(range.start, range.end);
    }
    if (nearHarmonics) {
        const std::int64_t b = m_binsPerHarmonic;
        for (std::int32_t h : m_harmonicBins) {
            skipBetween(h - b, h + b);
        }
    }
    if (secondBand && m_extents[2] != 0) {
        skipBetween(m_extents[2], m_extents[3]);
    }
    std::sort(m_skips.begin(), m_skips.end(),
              [](const BinInterval& a, const BinInterval& b) { return a.first < b.first; });
}

template <typename Run>
void AdcStats::ForEachRun(std::int64_t from, std::int64_t to, Run run) const {
    std::int64_t b = from;
    // Sorted by first bin; overlapping intervals merge as the walk passes them.
    for (const BinInterval& skip : m_skips) {
        if (b >= to || skip.first >= to) {
            break;
        }
        if (skip.last < b) {
            continue;
        }
        if (skip.first > b) {
            run(b, skip.first);
        }
        b = std::max(b, skip.last + 1);
    }
    if (b < to) {
        run(b, to);
    }
}

void AdcStats::AddNoiseRun(SampleStatistics& side, std::int64_t& peakBin, std::int64_t begin,
                           std::int64_t end) {
    const std::uint32_t before = side.Count();
    side.AddRange(m_magnitude.data() + begin, static_cast<std::size_t>(end - begin));
    // The maximum moved into this run: its bin, not the accumulator's own count (which
    // skipped the left-out bins).
    if (side.Count() > before && side.IndexOfMaximum() >= before) {
        peakBin = begin + (side.IndexOfMaximum() - before);
    }
}

// The bin of the largest magnitude within the search half-width of `centre`, skipping
// excluded bins; 0 when none is above zero. Ties keep the lower bin.
std::int64_t AdcStats::LargestNear(std::int64_t centre) const {
    const std::int64_t w = m_searchHalfWidth;
    double best = kSmallestPositive;
    std::int64_t found = 0;
    for (std::int64_t b = centre - w; b <= centre + w; ++b) {
        if (Excluded(b)) {
            continue;
        }
        const double m = MagnitudeAt(b);
        if (m > best) {
            best = m;
            found = b;
        }
    }
    return found;
}

// Finds where the tone's skirt flattens into the noise on each side: the running mean of
// the slope (dB per bin, natural log based) drops below 0.01 once ten values are in.
void AdcStats::AutomaticExtents(std::int64_t centre, std::uint32_t& left,
                                std::uint32_t& right) const {
    if (left != 0 || right != 0) {
        return;  // set by the user
    }
    MovingAverage<10> slope;
    for (std::int64_t p = centre; p > 10; --p) {
        const double mean = slope.Add(20.0 * std::log(MagnitudeAt(p) / MagnitudeAt(p - 1)));
        if (mean < 0.01 && slope.Wrapped()) {
            left = static_cast<std::uint32_t>(p + 5);
            break;
        }
    }
    slope.Clear();
    const std::int64_t end = static_cast<std::int64_t>(m_half) - 10;
    for (std::int64_t r = centre; r < end; ++r) {
        const double mean = slope.Add(20.0 * std::log(MagnitudeAt(r) / MagnitudeAt(r + 1)));
        if (mean < 0.01 && slope.Wrapped()) {
            right = static_cast<std::uint32_t>(r - 5);
            break;
        }
    }
}

std::int64_t AdcStats::SecondTone(std::int64_t centre) const {
    const double level = 0.1 * m_binStats.Maximum();
    const std::int64_t end = static_cast<std::int64_t>(m_half) - 10;
    std::int64_t n = centre;
    while (n > 0 && MagnitudeAt(n) > level) {
        --n;
    }
    std::int64_t u = centre;
    while (u < end && MagnitudeAt(u) > level) {
        ++u;
    }
    double best = kSmallestPositive;
    std::int64_t found = 0;
    auto search = [&](std::int64_t from, std::int64_t to) {
        for (std::int64_t b = from; b < to; ++b) {
            const double m = MagnitudeAt(b);
            if (m > best) {
                best = m;
                found = b;
            }
        }
    };
    search(0, n);
    search(u, end);
    return found;
}

void AdcStats::ClearResults() {
    std::fill(m_harmonicBins.begin(), m_harmonicBins.end(), 0);
    m_fundamentalBin = 0;
    m_secondToneBin = 0;
    m_signal = 0.0;
    m_noiseAndDistortion = 0.0;
    m_noise = 0.0;
    m_harmonicPower = 0.0;
    m_snr = 0.0;
    m_sinad = 0.0;
    m_enob = 0.0;
    m_sfdr = 0.0;
    m_thdPercent = 0.0;
    m_thdDb = 0.0;
    m_noisePerBin = 0.0;
    m_spurBin = 0;
}

void AdcStats::Measure() {
    m_binStats.SetBits(m_bits);
    m_noiseLeft.SetBits(m_bits);
    m_noiseRight.SetBits(m_bits);
    m_sampleStats.SetFullScale(std::ldexp(1.0, m_bits) * m_scale);
    ClearResults();

    // A peak at DC or next to it is no tone to measure.
    if (m_binStats.IndexOfMaximum() <= 4) {
        return;
    }
    // log2 N exactly; a truncated ln N / ln 2 can fall one short for some N.
    m_searchHalfWidth = m_order;

    const std::int64_t half = m_half;
    const std::int64_t noiseStart = m_keepDc ? 0 : std::max<std::int64_t>(1, half / 1000);
    if (m_intermodulation) {
        MeasureIntermodulation(noiseStart);
    } else {
        MeasureNormal(noiseStart);
    }

    const std::int64_t e0 = m_extents[0];
    const std::int64_t e1 = m_extents[1];

    // Noise: everything outside the tone bands, the harmonics and the exclusions.
    {
        // Summed bin by bin in order, each side on its own, as an accumulator would.
        const double* magnitude = m_magnitude.data();
        const auto squares = [magnitude](double& sum) {
            return [magnitude, &sum](std::int64_t begin, std::int64_t end) {
                for (std::int64_t b = begin; b < end; ++b) {
                    sum += magnitude[b] * magnitude[b];
                }
            };
        };
        double lower = 0.0;
        double upper = 0.0;
        CheckRange(noiseStart, e0, m_magnitude.size());
        CollectSkips(true, false);
        ForEachRun(noiseStart, e0, squares(lower));
        CollectSkips(true, true);
        ForEachRun(e1, half, squares(upper));
        m_noise = std::sqrt(lower + upper);
    }

    const std::int64_t binsPerHarmonic = m_binsPerHarmonic;
    for (std::int32_t h : m_harmonicBins) {
        if (binsPerHarmonic > 0 && h >= binsPerHarmonic && h + binsPerHarmonic < half && h != 0) {
            m_harmonicPower += ClampedSquaresAround(h);
        }
    }

    if (m_signal != 0.0 && m_noiseAndDistortion != 0.0) {
        m_sinad = 20.0 * std::log10(m_signal / m_noiseAndDistortion);
    }
    m_enob = (m_sinad - 1.76) * kBitsPerDb;

    // Spur: the largest noise value on either side of the tone band.
    const bool leftSide = m_noiseLeft.Maximum() > m_noiseRight.Maximum();
    const SampleStatistics& side = leftSide ? m_noiseLeft : m_noiseRight;
    const std::int64_t peakBin = leftSide ? m_noiseLeftPeakBin : m_noiseRightPeakBin;
    m_spurBin = peakBin >= 0 ? peakBin : (leftSide ? noiseStart : e1) + side.IndexOfMaximum();
    const double spur = binsPerHarmonic > 0 ? std::sqrt(ClampedSquaresAround(m_spurBin)) : 0.0;
    if (m_signal != 0.0 && spur != 0.0) {
        m_sfdr = 20.0 * std::log10(m_signal / spur);
    }

    if (m_signal != 0.0) {
        m_thdPercent = std::sqrt(m_harmonicPower) / m_signal * 100.0;
        if (m_thdPercent != 0.0) {
            m_thdDb = -20.0 * std::log10(m_thdPercent * 0.01);
        }
    }
    if (m_noise != 0.0 && m_signal != 0.0) {
        m_snr = std::min(20.0 * std::log10(m_signal / m_noise), IdealSnr());
    }
    m_noisePerBin = m_noise / std::sqrt(EquivalentNoiseBandwidth(m_window) * half);
}

void AdcStats::MeasureNormal(std::int64_t noiseStart) {
    const std::int64_t n = m_points;
    const std::int64_t half = m_half;
    const std::int64_t w = m_searchHalfWidth;
    const std::int64_t fundamental = m_binStats.IndexOfMaximum();
    m_fundamentalBin = static_cast<std::int32_t>(fundamental);
    AutomaticExtents(fundamental, m_extents[0], m_extents[1]);
    const std::int64_t e0 = m_extents[0];
    const std::int64_t e1 = m_extents[1];

    CheckRange(noiseStart, e0, m_magnitude.size());
    CollectSkips(false, false);
    ForEachRun(noiseStart, e0, [this](std::int64_t begin, std::int64_t end) {
        AddNoiseRun(m_noiseLeft, m_noiseLeftPeakBin, begin, end);
    });
    ForEachRun(e1, half, [this](std::int64_t begin, std::int64_t end) {
        AddNoiseRun(m_noiseRight, m_noiseRightPeakBin, begin, end);
    });
    m_noiseAndDistortion = std::sqrt(m_noiseLeft.SumOfSquares() + m_noiseRight.SumOfSquares());
    m_signal = std::sqrt(SquaresOver(e0, e1));

    // Harmonics k = 2 ... H + 1, each searched around where it aliases into 0 ... half.
    std::vector<std::int64_t>& found = m_foundBins;
    found.assign(m_harmonicBins.size(), 0);
    for (std::size_t j = 0; j < found.size(); ++j) {
        const std::int64_t target = static_cast<std::int64_t>(j + 2) * fundamental;
        const std::int64_t multiple = (target + n / 2) / n;
        std::int64_t alias = std::abs(multiple * n - target);
        alias = std::clamp(alias, w, std::max(w, half - w - 1));
        found[j] = LargestNear(alias);
    }
    // A harmonic whose search found a tone band is no harmonic: the second tone's band
    // (empty in this mode unless set by hand) and the fundamental's own, which a harmonic
    // aliasing close to the fundamental would otherwise find.
    const std::int64_t e2 = m_extents[2];
    const std::int64_t e3 = m_extents[3];
    std::size_t next = 0;
    for (std::int64_t bin : found) {
        if (Between(bin, e2, e3) || Between(bin, e0, e1)) {
            continue;
        }
        m_harmonicBins[next++] = static_cast<std::int32_t>(bin);
    }
}

void AdcStats::MeasureIntermodulation(std::int64_t noiseStart) {
    const std::int64_t half = m_half;
    const std::int64_t w = m_searchHalfWidth;
    const std::int64_t first = m_binStats.IndexOfMaximum();
    const std::int64_t second = SecondTone(first);
    m_fundamentalBin = static_cast<std::int32_t>(first);
    m_secondToneBin = static_cast<std::int32_t>(second);

    if (m_extents[2] != 0 && m_extents[2] < m_extents[0]) {
        std::swap(m_extents[0], m_extents[2]);
        std::swap(m_extents[1], m_extents[3]);
    }
    AutomaticExtents(first, m_extents[0], m_extents[1]);
    AutomaticExtents(second, m_extents[2], m_extents[3]);
    const std::int64_t e0 = m_extents[0];
    const std::int64_t e1 = m_extents[1];
    const std::int64_t e2 = m_extents[2];
    const std::int64_t e3 = m_extents[3];

    CheckRange(noiseStart, e0, m_magnitude.size());
    CollectSkips(false, false);
    ForEachRun(noiseStart, e0, [this](std::int64_t begin, std::int64_t end) {
        AddNoiseRun(m_noiseLeft, m_noiseLeftPeakBin, begin, end);
    });
    if (e2 != 0) {
        CollectSkips(false, true);
        ForEachRun(e1, half, [this](std::int64_t begin, std::int64_t end) {
            AddNoiseRun(m_noiseRight, m_noiseRightPeakBin, begin, end);
        });
    }
    m_noiseAndDistortion = std::sqrt(m_noiseLeft.SumOfSquares() + m_noiseRight.SumOfSquares());
    m_signal = std::sqrt(SquaresOver(e0, e1) + SquaresOver(e2, e3));

    // Products k(f2 - f1), k(f2 + f1), k f2 + (k+1) f1, ... for k = 1 ... 4.
    std::vector<std::int64_t>& products = m_foundBins;
    products.clear();
    const std::int64_t f1 = first;
    const std::int64_t f2 = second;
    for (int j = 0; j < 28; ++j) {
        const std::int64_t k = j / 7 + 1;
        std::int64_t p = 0;
        switch (j % 7) {
            case 0:
                p = k * (f2 - f1);
                break;
            case 1:
                p = k * (f2 + f1);
                break;
            case 2:
                p = k * f2 + (k + 1) * f1;
                break;
            case 3:
                p = k * f2 - (k + 1) * f1;
                break;
            case 4:
                p = (k + 1) * f2 + k * f1;
                break;
            case 5:
                p = (k + 1) * f2 - k * f1;
                break;
            default:
                p = (k + 1) * f1 - k * f2;
                break;
        }
        if (p < w || Between(p, e0, e1) || Between(p, e1, e2)) {
            continue;
        }
        if (p >= half - 10) {
            break;
        }
        const std::int64_t bin = LargestNear(p);
        if (bin > 5 && std::find(products.begin(), products.end(), bin) == products.end()) {
            products.push_back(bin);
        }
    }
    const std::size_t count = std::min(m_harmonicBins.size(), products.size());
    for (std::size_t i = 0; i < count; ++i) {
        m_harmonicBins[i] = static_cast<std::int32_t>(products[i]);
    }
}

}  // namespace korvane

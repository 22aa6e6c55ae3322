#include "analysis/signalops.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "analysis/fastmath.h"

// The per-bin loops get an AVX2 clone beside the baseline one, picked at load time; the
// same operations in wider registers, so results do not depend on the machine.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define KORVANE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KORVANE_VECTOR_CLONES
#endif

namespace korvane::dsp {
namespace {

// Complex vectors are walked as interleaved floats so that the loops vectorise.
inline const float* Floats(const Complex* v) {
    return reinterpret_cast<const float*>(v);
}
inline float* Floats(Complex* v) {
    return reinterpret_cast<float*>(v);
}

// The windows are the symmetric forms over N points (the ends fall on n = 0 and N - 1,
// M = N - 1 in the denominators), as in the classic filter-design texts.
//
// Blackman with alpha: w(n) = (1 + a)/2 - 1/2 cos(2 pi n/M) - a/2 cos(4 pi n/M), the
// three-term family in which a = -0.16 gives the classic Blackman window (0.42, 0.5,
// 0.08); "FFT Alpha" values stored in description files, and the default 0.01, were
// chosen for this sign convention.
//
// Kaiser with alpha: Kaiser's own form w(n) = I0(a sqrt(t^2 - (n - t)^2)) / I0(a t) with
// t = M/2, where a is a per-sample parameter (the beta of the normalised form is a * t).
double WindowValue(FftWindow kind, double alpha, double n, double m) {
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    switch (kind) {
        case FftWindow::None:
            return 1.0;
        case FftWindow::Bartlett:
            return 1.0 - std::fabs(2.0 * n / m - 1.0);
        case FftWindow::Blackman:
            return (1.0 + alpha) / 2.0 - 0.5 * std::cos(kTwoPi * n / m) -
                   alpha / 2.0 * std::cos(2.0 * kTwoPi * n / m);
        case FftWindow::Hamming:
            return 0.54 - 0.46 * std::cos(kTwoPi * n / m);
        case FftWindow::Hanning:
            return 0.5 - 0.5 * std::cos(kTwoPi * n / m);
        case FftWindow::Kaiser: {
            const double t = m / 2.0;
            const double a = std::fabs(alpha);
            const double d = n - t;
            const double arg = a * std::sqrt(std::fmax(t * t - d * d, 0.0));
            return std::exp(LogBesselI0(arg) - LogBesselI0(a * t));
        }
    }
    return 1.0;
}

bool IsKnown(FftWindow kind) {
    return static_cast<unsigned>(kind) <= static_cast<unsigned>(FftWindow::Kaiser);
}

}  // namespace

double LogBesselI0(double x) {
    x = std::fabs(x);
    if (x <= 30.0) {
        // Power series: sum of ((x/2)^k / k!)^2, all terms positive.
        const double q = x * x / 4.0;
        double term = 1.0;
        double sum = 1.0;
        for (int k = 1; k < 500; ++k) {
            term *= q / (static_cast<double>(k) * k);
            sum += term;
            if (term < sum * 1e-17) {
                break;
            }
        }
        return std::log(sum);
    }
    // Asymptotic series: I0(x) ~ e^x / sqrt(2 pi x) * sum ((2k-1)!!)^2 / (k! (8x)^k).
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k < 30; ++k) {
        const double odd = 2.0 * k - 1.0;
        term *= odd * odd / (k * 8.0 * x);
        sum += term;
        if (term < sum * 1e-17) {
            break;
        }
    }
    return x - 0.5 * std::log(2.0 * std::numbers::pi * x) + std::log(sum);
}

bool MakeWindow(FftWindow kind, float alpha, float* coefficients, std::size_t n) {
    if (!IsKnown(kind) || n == 0 || coefficients == nullptr) {
        return false;
    }
    if (n == 1) {
        coefficients[0] = 1.0f;
        return true;
    }
    const double m = static_cast<double>(n - 1);
    // Symmetric: compute the first half and mirror it, which also keeps the halves equal.
    for (std::size_t i = 0; i < (n + 1) / 2; ++i) {
        const auto value = static_cast<float>(WindowValue(kind, alpha, static_cast<double>(i), m));
        coefficients[i] = value;
        coefficients[n - 1 - i] = value;
    }
    return true;
}

KORVANE_VECTOR_CLONES
void ScaleComplex(const Complex* source, float gain, Complex* destination, std::size_t n) {
    const float* in = Floats(source);
    float* out = Floats(destination);
    for (std::size_t i = 0; i < 2 * n; ++i) {
        out[i] = in[i] * gain;
    }
}

KORVANE_VECTOR_CLONES
void MultiplyByWindow(const Complex* source, const float* window, float gain, Complex* destination,
                      std::size_t n) {
    const float* in = Floats(source);
    float* out = Floats(destination);
    for (std::size_t i = 0; i < n; ++i) {
        const float w = window[i] * gain;
        out[2 * i] = in[2 * i] * w;
        out[2 * i + 1] = in[2 * i + 1] * w;
    }
}

bool ApplyWindow(FftWindow kind, float alpha, const Complex* source, Complex* destination,
                 std::size_t n) {
    if (!IsKnown(kind) || n == 0) {
        return false;
    }
    if (kind == FftWindow::None) {
        CopyComplex(source, destination, n);
        return true;
    }
    std::vector<float> window(n);
    MakeWindow(kind, alpha, window.data(), n);
    MultiplyByWindow(source, window.data(), 1.0f, destination, n);
    return true;
}

void Magnitude(const Complex* source, float* destination, std::size_t n) {
    const float* in = Floats(source);
    for (std::size_t i = 0; i < n; ++i) {
        const float re = in[2 * i];
        const float im = in[2 * i + 1];
        destination[i] = std::sqrt(re * re + im * im);
    }
}

void PowerSpectrum(const Complex* source, float* destination, std::size_t n) {
    const float* in = Floats(source);
    for (std::size_t i = 0; i < n; ++i) {
        const float re = in[2 * i];
        const float im = in[2 * i + 1];
        destination[i] = re * re + im * im;
    }
}

void Phase(const Complex* source, float* destination, std::size_t n) {
    const float* in = Floats(source);
    for (std::size_t i = 0; i < n; ++i) {
        destination[i] = std::atan2(in[2 * i + 1], in[2 * i]);
    }
}

namespace {

// 20 log10 through the fast logarithm; needs every ratio to be a normal double or +inf,
// which holds for sane scales (reference and floor between 1e-250 and 1e250).
template <typename Source>
void DecibelsLoop(const Source* magnitude, double floor, double reference, double* db,
                  std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const double m = magnitude[i];
        db[i] = 20.0 * Log10Fast((m > 0.0 ? m : floor) / reference);
    }
}

template <typename Source>
void DecibelsExact(const Source* magnitude, double floor, double reference, double* db,
                   std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const double m = magnitude[i];
        db[i] = 20.0 * std::log10((m > 0.0 ? m : floor) / reference);
    }
}

bool FastLogFits(double floor, double reference) {
    return reference > 1e-250 && reference < 1e250 && floor > 1e-250 && floor < 1e250;
}

// sums[j] = low[j] + mirror, mirrors[j] = mirror, mirror = the j-th float back from
// mirrorEnd: one stretch of the fold.
KORVANE_VECTOR_CLONES
void FoldPairs(const float* low, const float* mirrorEnd, std::size_t count, double* sums,
               double* mirrors) {
    for (std::size_t j = 0; j < count; ++j) {
        const double mirror = mirrorEnd[-static_cast<std::ptrdiff_t>(j)];
        sums[j] = static_cast<double>(low[j]) + mirror;
        mirrors[j] = mirror;
    }
}

KORVANE_VECTOR_CLONES
void DecibelsFast(const float* magnitude, double floor, double reference, double* db,
                  std::size_t n) {
    DecibelsLoop(magnitude, floor, reference, db, n);
}

KORVANE_VECTOR_CLONES
void DecibelsFast(const double* magnitude, double floor, double reference, double* db,
                  std::size_t n) {
    DecibelsLoop(magnitude, floor, reference, db, n);
}

}  // namespace

void Decibels(const float* magnitude, double floor, double reference, double* db, std::size_t n) {
    if (FastLogFits(floor, reference)) {
        DecibelsFast(magnitude, floor, reference, db, n);
    } else {
        DecibelsExact(magnitude, floor, reference, db, n);
    }
}

void Decibels(const double* magnitude, double floor, double reference, double* db, std::size_t n) {
    if (FastLogFits(floor, reference)) {
        DecibelsFast(magnitude, floor, reference, db, n);
    } else {
        DecibelsExact(magnitude, floor, reference, db, n);
    }
}

KORVANE_VECTOR_CLONES
void MagnitudeAndPhase(const Complex* source, bool power, float magnitudeScale, float phaseScale,
                       float* magnitude, float* phase, std::size_t n) {
    // One loop per mode, each reading the spectrum once for both outputs.
    const float* in = Floats(source);
    if (power) {
        for (std::size_t i = 0; i < n; ++i) {
            const float re = in[2 * i];
            const float im = in[2 * i + 1];
            magnitude[i] = (re * re + im * im) * magnitudeScale;
            phase[i] = Atan2Fast(im, re) * phaseScale;
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            const float re = in[2 * i];
            const float im = in[2 * i + 1];
            magnitude[i] = std::sqrt(re * re + im * im) * magnitudeScale;
            phase[i] = Atan2Fast(im, re) * phaseScale;
        }
    }
}

void FoldMirrored(const float* source, double* destination, std::size_t n) {
    const std::size_t half = n / 2;
    FoldPairs(source, source + n - 1, half, destination, destination + half);
}

void FoldMirroredDecibels(const float* source, std::size_t n, std::size_t start, std::size_t count,
                          double floor, double reference, double* folded, double* db) {
    const std::size_t half = n / 2;
    double* low = folded + start;
    FoldPairs(source + start, source + n - 1 - start, count, low, folded + half + start);
    if (FastLogFits(floor, reference)) {
        DecibelsFast(low, floor, reference, db + start, count);
    } else {
        DecibelsExact(low, floor, reference, db + start, count);
    }
}

std::size_t IndexOfFirstLargest(const double* values, std::size_t n) {
    // Four running maxima break the compare-select chain of a single one; a NaN never
    // wins "x > best". The first position holding the maximum is then found by a scan.
    constexpr double kLowest = -std::numeric_limits<double>::infinity();
    double best[4] = {kLowest, kLowest, kLowest, kLowest};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        for (std::size_t lane = 0; lane < 4; ++lane) {
            const double x = values[i + lane];
            best[lane] = x > best[lane] ? x : best[lane];
        }
    }
    for (; i < n; ++i) {
        best[0] = values[i] > best[0] ? values[i] : best[0];
    }
    double largest = best[0];
    for (std::size_t lane = 1; lane < 4; ++lane) {
        largest = best[lane] > largest ? best[lane] : largest;
    }
    for (std::size_t k = 0; k < n; ++k) {
        if (values[k] == largest) {
            return k;
        }
    }
    return 0;
}

std::size_t IndexOfFirstMaximum(const double* values, std::size_t n) {
    // std::max_element keeps a NaN in the first place: nothing compares above it.
    if (n == 0 || values[0] != values[0]) {
        return 0;
    }
    return IndexOfFirstLargest(values, n);
}

std::size_t DecibelsWithPeak(const float* magnitude, double floor, double reference, double* db,
                             std::size_t n) {
    if (!FastLogFits(floor, reference)) {
        DecibelsExact(magnitude, floor, reference, db, n);
        return IndexOfFirstLargest(db, n);
    }
    // The fast path gives no NaN, so the first largest of the stretches' own first
    // largest values is the vector's; each stretch is searched while in the cache.
    std::size_t peak = 0;
    for (std::size_t start = 0; start < n; start += kCacheStretch) {
        const std::size_t count = std::min(kCacheStretch, n - start);
        DecibelsFast(magnitude + start, floor, reference, db + start, count);
        const std::size_t local = start + IndexOfFirstLargest(db + start, count);
        if (start == 0 || db[local] > db[peak]) {
            peak = local;
        }
    }
    return peak;
}

void MultiplyByConstant(float value, float* vector, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        vector[i] *= value;
    }
}

void DivideByConstant(float value, float* vector, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        vector[i] /= value;
    }
}

void DivideByComplexConstant(float re, float im, Complex* vector, std::size_t n) {
    // (a + jb) / (c + jd) = ((ac + bd) + j(bc - ad)) / (c^2 + d^2)
    const float denominator = re * re + im * im;
    float* v = Floats(vector);
    for (std::size_t i = 0; i < n; ++i) {
        const float a = v[2 * i];
        const float b = v[2 * i + 1];
        v[2 * i] = (a * re + b * im) / denominator;
        v[2 * i + 1] = (b * re - a * im) / denominator;
    }
}

void Add(const float* source, float* sourceAndDestination, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        sourceAndDestination[i] += source[i];
    }
}

void AddComplex(const Complex* source, Complex* sourceAndDestination, std::size_t n) {
    Add(Floats(source), Floats(sourceAndDestination), 2 * n);
}

void Zero(float* vector, std::size_t n) {
    std::memset(vector, 0, n * sizeof(float));
}

void ZeroComplex(Complex* vector, std::size_t n) {
    Zero(Floats(vector), 2 * n);
}

void Copy(const float* source, float* destination, std::size_t n) {
    std::memmove(destination, source, n * sizeof(float));
}

void CopyComplex(const Complex* source, Complex* destination, std::size_t n) {
    Copy(Floats(source), Floats(destination), 2 * n);
}

}  // namespace korvane::dsp

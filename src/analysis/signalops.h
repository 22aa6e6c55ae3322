#pragma once
// Windows and vector arithmetic on single-precision vectors for the spectrum calculator.
// Plain loops written so that the compiler can vectorise them; the FFT itself lives in
// FftSpecification.

#include <complex>
#include <cstddef>
#include <cstdint>

namespace korvane {

// Stored in description files as 0 to 5.
enum class FftWindow : std::uint8_t {
    None = 0,
    Bartlett = 1,
    Blackman = 2,
    Hamming = 3,
    Hanning = 4,
    Kaiser = 5,
};

namespace dsp {

using Complex = std::complex<float>;

// ln I0(x), the modified Bessel function of the first kind and order 0, for x >= 0
// without overflow for large x.
double LogBesselI0(double x);

// Fills coefficients[0..n) with the window. False for an unknown kind or n == 0.
bool MakeWindow(FftWindow kind, float alpha, float* coefficients, std::size_t n);

// destination[i] = source[i] * gain.
void ScaleComplex(const Complex* source, float gain, Complex* destination, std::size_t n);
// destination[i] = source[i] * window[i] * gain (out of place).
void MultiplyByWindow(const Complex* source, const float* window, float gain, Complex* destination,
                      std::size_t n);
// destination = source windowed by `kind`; the window is computed on each call. False
// for an unknown kind (destination untouched) or n == 0.
bool ApplyWindow(FftWindow kind, float alpha, const Complex* source, Complex* destination,
                 std::size_t n);

// sqrt(re^2 + im^2), re^2 + im^2 and atan2(im, re) in radians.
void Magnitude(const Complex* source, float* destination, std::size_t n);
void PowerSpectrum(const Complex* source, float* destination, std::size_t n);
void Phase(const Complex* source, float* destination, std::size_t n);

// One pass for the spectrum calculator: magnitude (or power) times magnitudeScale and the
// phase times phaseScale (e.g. radians to degrees).
void MagnitudeAndPhase(const Complex* source, bool power, float magnitudeScale, float phaseScale,
                       float* magnitude, float* phase, std::size_t n);

// db[i] = 20 log10(m / reference), m = magnitude[i] when above 0 (else the floor, which
// also stands in for NaN). Decibels of amplitude ratios also for power spectra.
void Decibels(const float* magnitude, double floor, double reference, double* db, std::size_t n);
void Decibels(const double* magnitude, double floor, double reference, double* db, std::size_t n);

// The spectrum calculator's fold of a two-sided vector of n values (n even) onto its
// positive half, in double: destination[i] = source[i] + source[n - 1 - i] and
// destination[n/2 + i] = source[n - 1 - i], for i < n/2.
void FoldMirrored(const float* source, double* destination, std::size_t n);

// Values per stretch when a vector is worked through in pieces that stay in the cache
// from one pass to the next.
constexpr std::size_t kCacheStretch = 2048;

// One stretch, i = start ... start + count - 1 (< n/2), of FoldMirrored, with the Decibels
// of the folded first-half values: db[i] = decibels of folded[i]. The second half of db
// is left alone.
void FoldMirroredDecibels(const float* source, std::size_t n, std::size_t start, std::size_t count,
                          double floor, double reference, double* folded, double* db);

// The first index of the largest value, NaNs ignored; 0 for an empty or all-NaN vector.
std::size_t IndexOfFirstLargest(const double* values, std::size_t n);
// The index std::max_element would give: as above, but 0 when the first value is NaN.
std::size_t IndexOfFirstMaximum(const double* values, std::size_t n);

// Decibels, returning IndexOfFirstLargest of the result from the same pass.
std::size_t DecibelsWithPeak(const float* magnitude, double floor, double reference, double* db,
                             std::size_t n);

void MultiplyByConstant(float value, float* vector, std::size_t n);
void DivideByConstant(float value, float* vector, std::size_t n);
void DivideByComplexConstant(float re, float im, Complex* vector, std::size_t n);
void Add(const float* source, float* sourceAndDestination, std::size_t n);
void AddComplex(const Complex* source, Complex* sourceAndDestination, std::size_t n);
void Zero(float* vector, std::size_t n);
void ZeroComplex(Complex* vector, std::size_t n);
void Copy(const float* source, float* destination, std::size_t n);
void CopyComplex(const Complex* source, Complex* destination, std::size_t n);

}  // namespace dsp
}  // namespace korvane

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

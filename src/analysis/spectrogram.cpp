/*
 * Validates spectrogram settings and derives window tables, bin and row counts and bin frequencies
 * from them. SpectrogramEngine then turns windowed frames into power rows with a double-precision
 * FFT. The constructor returns early on settings that fail validation and never creates the FFT,
 * so Valid() is false. Otherwise it prescales the window by 1 / (sum · FS), so RealPower and
 * ComplexPower only multiply, transform and square. Only the input buffer matching
 * settings.complex is allocated, so callers must check Valid() and then call the matching power
 * method. PowerToDbfs converts rows to dB with a branch-free log.
 */
#include "analysis/spectrogram.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <numbers>

#include "analysis/signalops.h"
#include "datasource/framelayout.h"

namespace korvane {

namespace {

// Both conversions index this table by the enum's number, so its order must stay Hann,
// BlackmanHarris, Rectangle, Kaiser.
constexpr const char* kWindowNames[] = {"hann", "blackmanharris", "rect", "kaiser"};
// aligned_alloc needs a size that is a multiple of this, so AlignedArray rounds every request up
// to it.
constexpr std::size_t kAlignment = 64;

}  // namespace

const char* SpectrogramWindowName(SpectrogramWindow window) {
    const auto index = static_cast<std::size_t>(window);
    // A stored number outside the table reads as an empty name instead of indexing past the array.
    return index < std::size(kWindowNames) ? kWindowNames[index] : "";
}

// Exact, case-sensitive match; on failure window is left as it was.
bool SpectrogramWindowFromName(const std::string& name, SpectrogramWindow& window) {
    for (std::size_t i = 0; i < std::size(kWindowNames); ++i) {
        if (name == kWindowNames[i]) {
            window = static_cast<SpectrogramWindow>(i);
            return true;
        }
    }
    return false;
}

// Checks run in order and the first failure's message is returned; for example points = 1000 is in
// range but fails the power-of-two test.
std::string SpectrogramSettingsError(const SpectrogramSettings& settings) {
    if (settings.points < kSpectrogramMinPoints || settings.points > kSpectrogramMaxPoints ||
        !std::has_single_bit(static_cast<std::uint64_t>(settings.points))) {
        return "the FFT points must be a power of two from 64 to 65536";
    }
    if (settings.step < 1 || settings.step > kSpectrogramMaxStep) {
        return "the step must be from 1 to " + std::to_string(kSpectrogramMaxStep) + " samples";
    }
    // The cast catches any stored number above Kaiser, since settings hold the window by number.
    if (static_cast<unsigned>(settings.window) > static_cast<unsigned>(SpectrogramWindow::Kaiser)) {
        return "unknown window";
    }
    // isfinite comes first because every comparison with NaN is false and would let it through.
    if (!std::isfinite(settings.kaiserBeta) || settings.kaiserBeta < 0.0 ||
        settings.kaiserBeta > 1000.0) {
        return "the Kaiser beta must be from 0 to 1000";
    }
    if (!std::isfinite(settings.fullScale) || settings.fullScale <= 0.0) {
        return "the full scale must be a positive number";
    }
    return {};
}

// For 16-bit integers this gives 2^15 = 32768 counts. bits is clamped to 1..32, so the exponent
// stays 0..31. A scale factor of zero or a non-finite one falls back to plain counts.
double SpectrogramFullScale(const FrameLayout& layout) {
    const bool floating = layout.type == DataType::Float || layout.type == DataType::TiFloat;
    const double counts = floating ? 1.0 : std::ldexp(1.0, std::clamp(layout.bits, 1, 32) - 1);
    const double factor =
        layout.Scales() ? std::fabs(static_cast<double>(layout.scaleFactor)) : 1.0;
    return factor > 0.0 && std::isfinite(factor) ? counts * factor : counts;
}

// For P = 1024, real data gives 513 bins and I/Q gives 1024.
std::int64_t SpectrogramBins(const SpectrogramSettings& settings) {
    return settings.complex ? settings.points : settings.points / 2 + 1;
}

// For count 4096, P 1024 and S 512 there are (4096 − 1024) / 512 + 1 = 7 rows. The step guard
// keeps the division from dividing by zero.
std::int64_t SpectrogramRows(std::int64_t count, const SpectrogramSettings& settings) {
    if (count < settings.points || settings.step < 1) {
        return 0;
    }
    return (count - settings.points) / settings.step + 1;
}

// With P = 1024 and fs = 48000, I/Q bin 0 is −24000 Hz and bin 512 is 0 Hz, while real bin 512 is
// 24000 Hz.
double SpectrogramBinFrequency(std::int64_t bin, double sampleRate,
                               const SpectrogramSettings& settings) {
    const std::int64_t k = settings.complex ? bin - settings.points / 2 : bin;
    return static_cast<double>(k) * sampleRate / static_cast<double>(settings.points);
}

// Negative points give an empty vector. The phase divides by P rather than P − 1, which makes the
// window periodic. Rectangle keeps the initial 1.0.
std::vector<double> SpectrogramWindowValues(SpectrogramWindow window, std::int64_t points,
                                            double kaiserBeta) {
    const auto n = static_cast<std::size_t>(std::max<std::int64_t>(points, 0));
    std::vector<double> w(n, 1.0);
    const double p = static_cast<double>(points);
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = kTwoPi * static_cast<double>(i) / p;
        switch (window) {
            case SpectrogramWindow::Hann:
                w[i] = 0.5 - 0.5 * std::cos(x);
                break;
            case SpectrogramWindow::BlackmanHarris:
                w[i] = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2.0 * x) -
                       0.01168 * std::cos(3.0 * x);
                break;
            case SpectrogramWindow::Rectangle:
                break;
            case SpectrogramWindow::Kaiser: {
                // The symmetric window of P + 1 points without its last: centre P / 2.
                const double t = (static_cast<double>(i) - p / 2.0) / (p / 2.0);
                const double arg = kaiserBeta * std::sqrt(std::max(0.0, 1.0 - t * t));
                // The division by I0(beta) is done as a difference of logs because I0 overflows a
                // double long before beta reaches 1000. The centre sample is 1, and the first is 1
                // / I0(beta).
                w[i] = std::exp(dsp::LogBesselI0(arg) - dsp::LogBesselI0(kaiserBeta));
                break;
            }
        }
    }
    return w;
}

void PowerToDbfs(const float* power, float* db, std::size_t n) {
    // 10 log10(x) = 10 log10(2) (e + log2 m), m in [sqrt(1/2), sqrt(2)); ln m from the
    // atanh series 2z (1 + z^2/3 + ... + z^8/9), z = (m - 1)/(m + 1), |z| < 0.172, exact to
    // float precision. Written without branches so that the loop vectorises.
    constexpr float kFloorPower = 1e-30f;
    constexpr float kTenLog10Two = 3.0102999566398120f;
    constexpr float kTenLog10E = 4.3429448190325183f;
    for (std::size_t i = 0; i < n; ++i) {
        const float p = power[i];
        // Clamping keeps the bit manipulation below working on a positive normal float; 1e-30 is
        // above the smallest normal.
        const float x = p > kFloorPower ? p : kFloorPower;
        const auto bits = std::bit_cast<std::uint32_t>(x);
        // Unbiased exponent field; for p = 8 this is 130 − 127 = 3, with m = 1.0.
        float exponent = static_cast<float>(static_cast<std::int32_t>(bits >> 23) - 127);
        float m = std::bit_cast<float>((bits & 0x007FFFFFu) | 0x3F800000u);
        // For p = 3: e = 1 and m = 1.5 > √2, so m becomes 0.75 and e becomes 2. Then z =
        // −0.142857, ln m ≈ −0.28768, and the result is 6.0206 − 1.2494 = 4.7712 dB.
        const bool high = m > 1.41421356f;
        m = high ? m * 0.5f : m;
        exponent = high ? exponent + 1.0f : exponent;
        const float z = (m - 1.0f) / (m + 1.0f);
        const float z2 = z * z;
        float s = 1.0f / 9.0f;
        s = s * z2 + 1.0f / 7.0f;
        s = s * z2 + 1.0f / 5.0f;
        s = s * z2 + 1.0f / 3.0f;
        s = s * z2 + 1.0f;
        float value = exponent * kTenLog10Two + kTenLog10E * 2.0f * z * s;
        // Zero, negative and subnormal powers all read the floor value.
        value = p > kFloorPower ? value : kSpectrogramFloorDb;
        value = p > std::numeric_limits<float>::max() ? p : value;  // +inf stays
        db[i] = p == p ? value : p;                                 // NaN stays
    }
}

template <class T>
AlignedArray<T>::AlignedArray(std::size_t n) : m_size(n) {
    // Rounds up to a whole number of 64-byte units, at least one, so n = 0 still allocates; 100
    // doubles are 800 bytes, which rounds to 832.
    const std::size_t bytes = (n * sizeof(T) + kAlignment - 1) / kAlignment * kAlignment;
    void* memory = std::aligned_alloc(kAlignment, std::max(bytes, kAlignment));
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    m_data.reset(static_cast<T*>(memory));
    std::fill(m_data.get(), m_data.get() + n, T{});
}

template <class T>
void AlignedArray<T>::Free::operator()(T* p) const {
    std::free(p);
}

// The member definitions live only in this file, so these two element types are the only ones
// other files can use.
template class AlignedArray<double>;
template class AlignedArray<std::complex<double>>;

SpectrogramEngine::SpectrogramEngine(const SpectrogramSettings& settings) : m_settings(settings) {
    if (!SpectrogramSettingsError(settings).empty()) {
        return;
    }
    m_points = static_cast<std::size_t>(settings.points);
    m_bins = static_cast<std::size_t>(SpectrogramBins(settings));
    m_window = SpectrogramWindowValues(settings.window, settings.points, settings.kaiserBeta);
    double sum = 0.0;
    for (double w : m_window) {
        sum += w;
    }
    // For Hann the window sums to P/2; with P = 1024 and FS = 32768, every weight is multiplied by
    // 1 / (512 · 32768).
    const double gain = 1.0 / (sum * settings.fullScale);
    for (double& w : m_window) {
        w *= gain;
    }
    if (settings.complex) {
        m_in = AlignedArray<std::complex<double>>(m_points);
    } else {
        m_real = AlignedArray<double>(m_points);
    }
    m_out = AlignedArray<std::complex<double>>(m_points);
    // countr_zero of a power of two is its log2; for example 1024 gives 10.
    m_fft.Create(std::countr_zero(static_cast<std::uint64_t>(m_points)),
                 settings.complex ? PreciseFft::Input::Complex : PreciseFft::Input::Real);
}

// frame must hold P values and power must have room for Bins(). A full-scale sine on a bin gives 4
// · (1/2)^2 = 1, which is 0 dBFS.
void SpectrogramEngine::RealPower(const double* frame, float* power) {
    const std::size_t n = m_points;
    double* in = m_real.data();
    const double* w = m_window.data();
    for (std::size_t i = 0; i < n; ++i) {
        in[i] = frame[i] * w[i];
    }
    m_fft.ForwardReal(in, m_out.data());
    // A full-scale sine on a bin gives |X'| = 1/2 there: twice the one-sided power over
    // FS^2 / 2 is 4 |X'|^2, and the bins at DC and Nyquist, which have no twin, 2 |X'|^2.
    const std::complex<double>* x = m_out.data();
    for (std::size_t k = 0; k < m_bins; ++k) {
        power[k] =
            static_cast<float>(4.0 * (x[k].real() * x[k].real() + x[k].imag() * x[k].imag()));
    }
    // Index n/2 is the last of the P/2 + 1 bins, the Nyquist bin.
    power[0] *= 0.5f;
    power[n / 2] *= 0.5f;
}

void SpectrogramEngine::ComplexPower(const double* i, const double* q, float* power) {
    const std::size_t n = m_points;
    std::complex<double>* in = m_in.data();
    const double* w = m_window.data();
    for (std::size_t k = 0; k < n; ++k) {
        // i and q must each hold P values; power needs room for P values.
        in[k] = {i[k] * w[k], q[k] * w[k]};
    }
    m_fft.ForwardComplex(in, m_out.data());
    // Bin m of the row is frequency (m - P/2) fs / P: the upper half of the transform
    // (negative frequencies) first.
    const std::complex<double>* x = m_out.data();
    const std::size_t half = n / 2;
    for (std::size_t m = 0; m < n; ++m) {
        // P is a power of two, so the mask is mod P. With P = 8, row entry 0 takes x[4] (−fs/2)
        // and entry 4 takes x[0] (DC). No factor of 4 is applied because the power is two-sided,
        // relative to FS^2.
        const std::complex<double> v = x[(m + half) & (n - 1)];
        power[m] = static_cast<float>(v.real() * v.real() + v.imag() * v.imag());
    }
}

}  // namespace korvane

#pragma once
// The spectrogram of a channel: frames of P samples every S samples, each windowed and
// transformed, as power relative to full scale per bin and then in dBFS. Rows are the
// frames, one-sided (P/2 + 1 bins from 0 Hz) for real data and two-sided (P bins from
// -fs/2) for I/Q; the values are those scipy.signal.spectrogram gives with
// detrend=False, scaling='spectrum', mode='psd', divided by the power of a full-scale sine.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/precisefft.h"

namespace korvane {

struct FrameLayout;

// Stored by number in settings; the names are what --window takes.
enum class SpectrogramWindow : std::uint8_t {
    Hann = 0,
    BlackmanHarris = 1,
    Rectangle = 2,
    Kaiser = 3,
};
const char* SpectrogramWindowName(SpectrogramWindow window);
// False for a name none of the windows has.
bool SpectrogramWindowFromName(const std::string& name, SpectrogramWindow& window);

constexpr std::int64_t kSpectrogramMinPoints = 64;
constexpr std::int64_t kSpectrogramMaxPoints = 65536;
// A step beyond this skips more than a whole 4 TiB recording of bytes between frames:
// larger numbers only risk overflow in the frame arithmetic.
constexpr std::int64_t kSpectrogramMaxStep = std::int64_t{1} << 42;
// What a bin of no power at all (a frame of zeros) reads, instead of minus infinity.
constexpr float kSpectrogramFloorDb = -300.0f;

struct SpectrogramSettings {
    std::int64_t points = 1024;  // P, a power of two
    std::int64_t step = 1024;    // S, samples from one frame's start to the next
    SpectrogramWindow window = SpectrogramWindow::Hann;
    double kaiserBeta = 8.0;  // the Kaiser window's beta, as scipy's ('kaiser', beta)
    bool complex = false;     // I/Q: two-sided bins
    double fullScale = 32768.0;

    friend bool operator==(const SpectrogramSettings&, const SpectrogramSettings&) = default;
};

// Why the settings cannot make a spectrogram; empty when they can.
std::string SpectrogramSettingsError(const SpectrogramSettings& settings);

// The full-scale amplitude of the values a reader of layout delivers: 2^(bits - 1) counts
// for integers and companded bytes, 1.0 for floats, times the scale factor when the
// values are scaled.
double SpectrogramFullScale(const FrameLayout& layout);

// Values per row.
std::int64_t SpectrogramBins(const SpectrogramSettings& settings);
// Frames whose P samples all lie within count samples: the rows of a spectrogram of them.
std::int64_t SpectrogramRows(std::int64_t count, const SpectrogramSettings& settings);
// The frequency of bin k of a row, in Hz.
double SpectrogramBinFrequency(std::int64_t bin, double sampleRate,
                               const SpectrogramSettings& settings);
// The periodic window of P points, as scipy.signal.get_window(name, P).
std::vector<double> SpectrogramWindowValues(SpectrogramWindow window, std::int64_t points,
                                            double kaiserBeta);

// dB[i] = 10 log10(power[i]), power below 1e-30 reading kSpectrogramFloorDb. Vectorised:
// the per-value cost of a library log10 would dominate a spectrogram.
void PowerToDbfs(const float* power, float* db, std::size_t n);

// Memory for the FFT: aligned as the library's vector code wants it.
template <class T>
class AlignedArray {
public:
    AlignedArray() = default;
    explicit AlignedArray(std::size_t n);
    T* data() { return m_data.get(); }
    const T* data() const { return m_data.get(); }
    std::size_t size() const { return m_size; }
    T& operator[](std::size_t i) { return m_data[i]; }
    const T& operator[](std::size_t i) const { return m_data[i]; }

private:
    struct Free {
        void operator()(T* p) const;
    };
    std::unique_ptr<T[], Free> m_data;
    std::size_t m_size = 0;
};

// Turns frames into rows of power relative to full scale (S_k / FS^2 for I/Q,
// S_k / (FS^2 / 2) for real data), transformed in double precision. One engine per
// thread; each holds its own vectors and shares the FFT plan.
class SpectrogramEngine {
public:
    explicit SpectrogramEngine(const SpectrogramSettings& settings);
    SpectrogramEngine(const SpectrogramEngine&) = delete;
    SpectrogramEngine& operator=(const SpectrogramEngine&) = delete;

    bool Valid() const { return m_fft.IsValid(); }
    const SpectrogramSettings& Settings() const { return m_settings; }
    std::size_t Points() const { return m_points; }
    std::size_t Bins() const { return m_bins; }

    // One real frame of P values; the row holds Bins() values from 0 Hz.
    void RealPower(const double* frame, float* power);
    // One I/Q frame; the row runs from -fs/2 up.
    void ComplexPower(const double* i, const double* q, float* power);

private:
    SpectrogramSettings m_settings;
    std::size_t m_points = 0;
    std::size_t m_bins = 0;
    PreciseFft m_fft;
    // The window times 1 / (sum of the window * FS): the transform then gives amplitudes
    // relative to full scale, and no power overflows whatever the values' range.
    std::vector<double> m_window;
    AlignedArray<double> m_real;
    AlignedArray<std::complex<double>> m_in;
    AlignedArray<std::complex<double>> m_out;
};

}  // namespace korvane

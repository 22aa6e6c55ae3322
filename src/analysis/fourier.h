#pragma once
// The FFT engine of the spectrum analyser: windows a frame, transforms it, and produces
// the magnitude (or power) and phase per bin, optionally averaged over several frames.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/buffer.h"
#include "analysis/fftspecification.h"
#include "analysis/signalops.h"

namespace korvane {

class Fourier {
public:
    static constexpr int kDefaultOrder = 10;

    Fourier();
    virtual ~Fourier();
    Fourier(const Fourier&) = delete;
    Fourier& operator=(const Fourier&) = delete;

    // order = n, points = 2^n, then Prepare. Orders 7 to 22 are supported.
    void SetOrder(int order);
    void SetWindow(FftWindow window) { m_window = window; }
    void SetAlpha(float alpha) { m_alpha = alpha; }
    void SetBlankDc(bool on) { m_blankDc = on; }
    // 0 none, 1 divided by N (what the analyser uses), 2 divided by sqrt(N); takes effect
    // at the next Prepare.
    void SetNormalisation(std::uint8_t normalisation) { m_normalisation = normalisation; }
    void SetMagnitudeWanted(bool on) { m_magnitudeWanted = on; }
    void SetPowerSpectrum(bool on) { m_powerSpectrum = on; }
    // Switching on empties the running sums; each transform then adds to them. The first
    // transform after switching off yields the mean of the summed magnitudes.
    void SetAveraging(bool on);

    // Transforms the engine's own input into its own output.
    bool Transform();
    // Transforms `input` (at least Points() complex values) into `output`; false when a
    // buffer is too small, the window is unknown or the FFT could not run.
    bool Transform(Buffer& input, Buffer& output);

    // Sizes the buffers for the order and prepares the FFT.
    virtual void Prepare();
    virtual void ReleaseSpecification();

    std::uint32_t Points() const { return m_points; }
    int Order() const { return m_order; }
    float Alpha() const { return m_alpha; }
    FftWindow Window() const { return m_window; }
    bool BlankDc() const { return m_blankDc; }
    std::uint8_t Normalisation() const { return m_normalisation; }
    bool MagnitudeWanted() const { return m_magnitudeWanted; }
    bool PowerSpectrum() const { return m_powerSpectrum; }
    bool Averaging() const { return m_averaging; }
    std::uint32_t AveragedCount() const { return m_averagedCount; }
    bool HasSpecification() const { return m_specification.IsValid(); }

    // Writable start of the input frame (Points() values); valid until the next Prepare.
    std::complex<float>* InputData();
    const std::complex<float>* OutputData() const;
    const float* MagnitudeData() const;
    const float* PhaseData() const;  // degrees

    Buffer& InputBuffer() { return m_input; }
    Buffer& OutputBuffer() { return m_output; }
    const Buffer& MagnitudeBuffer() const { return m_magnitude; }
    const Buffer& PhaseBuffer() const { return m_phase; }

private:
    bool WindowFrame(const std::complex<float>* input, std::complex<float>* windowed);

    std::uint32_t m_points = 1u << kDefaultOrder;
    int m_order = kDefaultOrder;
    float m_alpha = 0.01f;
    FftWindow m_window = FftWindow::Blackman;
    bool m_blankDc = false;
    std::uint8_t m_normalisation = 1;
    bool m_magnitudeWanted = false;
    bool m_powerSpectrum = false;
    std::uint32_t m_averagedCount = 0;
    bool m_averaging = false;
    FftSpecification m_specification;
    Buffer m_input;
    Buffer m_output;
    Buffer m_magnitude;
    Buffer m_phase;
    Buffer m_windowed;
    Buffer m_spare;
    Buffer m_complexSum;
    Buffer m_magnitudeSum;

    // The window is computed once per kind, alpha and size rather than per frame.
    std::vector<float> m_windowCoefficients;
    FftWindow m_coefficientsWindow = FftWindow::None;
    float m_coefficientsAlpha = 0.0f;
};

}  // namespace korvane

#include "analysis/fourier.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/accessdatagram.h"

namespace korvane {
namespace {

std::uint32_t PointsOf(int order) {
    return std::uint32_t{1} << order;
}

bool UsesAlpha(FftWindow window) {
    return window == FftWindow::Blackman || window == FftWindow::Kaiser;
}

bool IsKnownWindow(FftWindow window) {
    return static_cast<unsigned>(window) <= static_cast<unsigned>(FftWindow::Kaiser);
}

}  // namespace

Fourier::Fourier() = default;

Fourier::~Fourier() {
    ReleaseSpecification();
}

void Fourier::SetOrder(int order) {
    // Sizes outside 128 ... 4194304 points are not supported; the nearest one is used
    // rather than allocating absurd vectors.
    m_order = std::clamp(order, FftSpecification::kMinOrder, FftSpecification::kMaxOrder);
    m_points = PointsOf(m_order);
    Prepare();
}

void Fourier::SetAveraging(bool on) {
    m_averaging = on;
    if (on) {
        IppComplexDG complexSum(m_complexSum);
        IppFloatDG magnitudeSum(m_magnitudeSum);
        if (complexSum.Count() >= m_points) {
            dsp::ZeroComplex(complexSum.At(0), m_points);
        }
        if (magnitudeSum.Count() >= m_points) {
            dsp::Zero(magnitudeSum.At(0), m_points);
        }
        m_averagedCount = 0;
    }
}

void Fourier::Prepare() {
    ReleaseSpecification();
    m_order = std::clamp(m_order, FftSpecification::kMinOrder, FftSpecification::kMaxOrder);
    m_points = PointsOf(m_order);
    for (Buffer* buffer : {&m_input, &m_output, &m_windowed, &m_spare, &m_complexSum}) {
        IppComplexDG(*buffer).Resize(m_points);
    }
    for (Buffer* buffer : {&m_magnitude, &m_phase, &m_magnitudeSum}) {
        IppFloatDG(*buffer).Resize(m_points);
    }
    // Fresh memory is not initialised; the running sums must start empty even when averaging
    // was switched on before the first transform.
    dsp::ZeroComplex(IppComplexDG(m_complexSum).At(0), m_points);
    dsp::Zero(IppFloatDG(m_magnitudeSum).At(0), m_points);
    m_averagedCount = 0;
    // Normalisations other than 0, 1 and 2 prepare no transform; Transform then fails.
    m_specification.Create(m_order, m_normalisation);
}

void Fourier::ReleaseSpecification() {
    m_specification.Free();
}

std::complex<float>* Fourier::InputData() {
    IppComplexDG input(m_input);
    return input.Count() == 0 ? nullptr : input.At(0);
}

const std::complex<float>* Fourier::OutputData() const {
    return IppComplexDG(const_cast<Buffer&>(m_output)).Read(0);
}

const float* Fourier::MagnitudeData() const {
    return IppFloatDG(const_cast<Buffer&>(m_magnitude)).Read(0);
}

const float* Fourier::PhaseData() const {
    return IppFloatDG(const_cast<Buffer&>(m_phase)).Read(0);
}

bool Fourier::WindowFrame(const std::complex<float>* input, std::complex<float>* windowed) {
    // The normalisation is applied here rather than after the transform: the FFT is
    // linear, and for 1/N (a power of two) the result is the same to the last bit, while
    // it saves a pass over the output. So the windowed buffer holds input x window / N.
    const float scale = m_specification.Scale();
    if (m_window == FftWindow::None || !IsKnownWindow(m_window)) {
        dsp::ScaleComplex(input, scale, windowed, m_points);
        return m_window == FftWindow::None;
    }
    const bool stale =
        m_windowCoefficients.size() != m_points || m_coefficientsWindow != m_window ||
        (UsesAlpha(m_window) && std::memcmp(&m_coefficientsAlpha, &m_alpha, sizeof(float)) != 0);
    if (stale) {
        m_windowCoefficients.resize(m_points);
        dsp::MakeWindow(m_window, m_alpha, m_windowCoefficients.data(), m_points);
        m_coefficientsWindow = m_window;
        m_coefficientsAlpha = m_alpha;
    }
    dsp::MultiplyByWindow(input, m_windowCoefficients.data(), scale, windowed, m_points);
    return true;
}

bool Fourier::Transform() {
    return Transform(m_input, m_output);
}

bool Fourier::Transform(Buffer& input, Buffer& output) {
    if (!m_specification.IsValid()) {
        Prepare();
    }
    IppComplexDG in(input);
    IppComplexDG out(output);
    IppComplexDG windowed(m_windowed);
    if (in.Count() < m_points || out.Count() < m_points || windowed.Count() < m_points) {
        return false;
    }
    std::complex<float>* windowedData = windowed.At(0);
    bool ok = WindowFrame(in.Read(0), windowedData);
    std::complex<float>* outData = out.At(0);
    ok = m_specification.ForwardUnscaled(windowedData, outData) && ok;

    const std::uint32_t n = m_points;
    IppFloatDG magnitude(m_magnitude);
    if (m_magnitudeWanted) {
        IppFloatDG phase(m_phase);
        float* mag = magnitude.At(0);
        // The factor 2 gives a tone its full amplitude back: the transform splits it
        // between the positive and the negative frequency.
        const float degrees = static_cast<float>(180.0 / (4.0 * std::atan(1.0)));
        dsp::MagnitudeAndPhase(outData, m_powerSpectrum, 2.0f, degrees, mag, phase.At(0), n);
        if (m_blankDc) {
            const float v = mag[2];
            mag[0] = v;
            mag[1] = v;
            mag[n - 1] = v;
            mag[n - 2] = v;
        }
    }
    if (m_averaging) {
        dsp::AddComplex(outData, IppComplexDG(m_complexSum).At(0), n);
        if (m_magnitudeWanted) {
            dsp::Add(magnitude.Read(0), IppFloatDG(m_magnitudeSum).At(0), n);
        }
        ++m_averagedCount;
    } else if (m_averagedCount > 0) {
        // This transform ends an averaging run: its own magnitude gives way to the mean,
        // its phase stays.
        float* mag = magnitude.At(0);
        dsp::Copy(IppFloatDG(m_magnitudeSum).Read(0), mag, n);
        if (m_averagedCount != 1) {
            dsp::DivideByConstant(static_cast<float>(m_averagedCount), mag, n);
        }
        m_averagedCount = 0;
    }
    return ok;
}

}  // namespace korvane

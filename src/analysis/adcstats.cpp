#include "analysis/adcstats.h"

#include <algorithm>
#include <cmath>

namespace korvane {

AdcStats::AdcStats() = default;

void AdcStats::SetOrder(int order) {
    m_order = std::clamp(order, FftSpecification::kMinOrder, FftSpecification::kMaxOrder);
    m_configured = false;
}

void AdcStats::SetBits(int bits) {
    m_bits = bits;
    m_configured = false;
}

void AdcStats::SetHarmonics(int harmonics) {
    m_harmonics = harmonics;
    m_configured = false;
}

void AdcStats::SetWindow(FftWindow window) {
    m_window = window;
    m_configured = false;
}

void AdcStats::SetPowerSpectrum(bool on) {
    m_powerSpectrum = on;
    m_configured = false;
}

void AdcStats::SetKeepDc(bool on) {
    m_keepDc = on;
    m_configured = false;
}

void AdcStats::SetIntermodulationMode(bool on) {
    m_intermodulation = on;
    m_configured = false;
}

void AdcStats::SetBinsPerHarmonic(int bins) {
    m_binsPerHarmonic = bins;
    m_configured = false;
}

void AdcStats::SetScale(double scale) {
    m_scale = scale;
    m_configured = false;
}

void AdcStats::SetOffset(double offset) {
    m_offset = offset;
    m_configured = false;
}

void AdcStats::SetAlpha(float alpha) {
    m_engine.SetAlpha(alpha);
    m_configured = false;
}

void AdcStats::Configure() {
    m_points = std::uint32_t{1} << m_order;
    m_half = m_points / 2;
    m_harmonicBins.assign(static_cast<std::size_t>(std::max(m_harmonics, 0)), 0);
    if (m_engine.Order() != m_order || !m_engine.HasSpecification()) {
        m_engine.SetOrder(m_order);
    }
    m_engine.SetWindow(m_window);
    m_engine.SetMagnitudeWanted(true);
    m_engine.SetPowerSpectrum(m_powerSpectrum);
    m_engine.SetBlankDc(!m_keepDc);
    // Half the converter's range: a full-scale sine has this amplitude.
    m_fullScale = std::ldexp(1.0, m_bits - 1) * m_scale;
    m_floorMagnitude = m_scale;
    for (std::vector<double>* v : {&m_magnitude, &m_realDb, &m_complexDb, &m_phase}) {
        v->resize(m_points);
    }
    m_configured = true;
    Reset();
}

void AdcStats::Reset() {
    if (!m_configured) {
        Configure();
        return;  // Configure ends with a reset
    }
    m_extents.fill(0);
    m_sampleCount = 0;
    m_binStats.Reset();
    m_sampleStats.Reset();
    m_noiseLeft.Reset();
    m_noiseRight.Reset();
    m_noiseLeftPeakBin = -1;
    m_noiseRightPeakBin = -1;
    m_input = m_engine.InputData();
}

void AdcStats::AddRealSample(double x) {
    if (m_sampleCount >= m_points) {
        return;
    }
    if (!m_configured) {
        Configure();
    }
    m_sampleStats.Add(x);
    m_input[m_sampleCount++] = std::complex<float>(static_cast<float>(x), 0.0f);
}

void AdcStats::AddComplexSample(double re, double im) {
    if (m_sampleCount >= m_points) {
        return;
    }
    if (!m_configured) {
        Configure();
    }
    m_sampleStats.Add(std::sqrt(re * re + im * im));
    m_input[m_sampleCount++] = std::complex<float>(static_cast<float>(re), static_cast<float>(im));
}

void AdcStats::AddRealSamples(std::span<const double> samples) {
    if (samples.empty() || m_sampleCount >= m_points) {
        return;
    }
    if (!m_configured) {
        Configure();
    }
    // What AddRealSample does per value, in two passes that keep the values in order.
    const std::size_t take = std::min<std::size_t>(samples.size(), m_points - m_sampleCount);
    m_sampleStats.AddRange(samples.data(), take);
    std::complex<float>* input = m_input + m_sampleCount;
    for (std::size_t i = 0; i < take; ++i) {
        input[i] = std::complex<float>(static_cast<float>(samples[i]), 0.0f);
    }
    m_sampleCount += static_cast<std::uint32_t>(take);
}

void AdcStats::AddComplexSamples(std::span<const std::complex<double>> samples) {
    for (const std::complex<double>& s : samples) {
        AddComplexSample(s.real(), s.imag());
    }
}

void AdcStats::SetAveraging(bool on) {
    m_engine.SetAveraging(on);
}

bool AdcStats::Accumulate() {
    return m_engine.Transform();
}

void AdcStats::Process() {
    try {
        SpectrumStage();
        Measure();
    } catch (...) {
        // The figures computed so far stay; a view shows what could be measured.
    }
    if (m_completion) {
        m_completion(*this);
    }
}

void AdcStats::SpectrumStage() {
    if (m_fullScale == 0.0) {
        return;
    }
    m_engine.Transform();
    const float* magnitude = m_engine.MagnitudeData();
    const float* phase = m_engine.PhaseData();
    const std::uint32_t n = m_points;
    const std::uint32_t half = m_half;

    // Two-sided view with its halves swapped: the most negative frequency first, DC at
    // N/2. Written straight into place rather than copied and rotated.
    dsp::Decibels(magnitude + half, m_floorMagnitude, m_fullScale, m_complexDb.data(), half);
    dsp::Decibels(magnitude, m_floorMagnitude, m_fullScale, m_complexDb.data() + half, half);
    m_complexPeak = static_cast<std::uint32_t>(
        std::max_element(m_complexDb.begin(), m_complexDb.end()) - m_complexDb.begin());

    // Fold the negative frequencies onto the positive ones: bin i gets u[i] + u[N-1-i] and
    // the second half keeps the negative frequencies in reverse order. The mirror of bin
    // i is taken as N-1-i rather than N-i, so a tone at bin k shows at folded bins k and
    // k-1 and the noise of two neighbouring bins adds up in each folded bin; the figures
    // users compare against were computed this way.
    for (std::uint32_t i = 0; i < half; ++i) {
        const double mirror = magnitude[n - 1 - i];
        m_magnitude[i] = static_cast<double>(magnitude[i]) + mirror;
        m_magnitude[half + i] = mirror;
        const double mirrorPhase = phase[n - 1 - i];
        m_phase[i] = static_cast<double>(phase[i]) + mirrorPhase;
        m_phase[half + i] = mirrorPhase;
    }
    dsp::Decibels(m_magnitude.data(), m_floorMagnitude, m_fullScale, m_realDb.data(), n);
    m_binStats.AddRange(m_magnitude.data(), n);
}

void AdcStats::SetExtent(int k, std::uint32_t bin) {
    if (k >= 0 && k < 4) {
        m_extents[static_cast<std::size_t>(k)] = bin;
    }
}

std::uint32_t AdcStats::Extent(int k) const {
    return k >= 0 && k < 4 ? m_extents[static_cast<std::size_t>(k)] : 0;
}

void AdcStats::AddExclusionRange(std::uint32_t startBin, std::uint32_t endBin) {
    m_exclusions.push_back(Range{startBin, endBin});
}

void AdcStats::ClearExclusionRanges() {
    m_exclusions.clear();
}

void AdcStats::SetProcessCompletionEvent(ProcessCompletionEvent handler) {
    m_completion = std::move(handler);
}

std::int32_t AdcStats::HarmonicBin(int index) const {
    if (index < 0 || index >= HarmonicsCount()) {
        return 0;
    }
    return m_harmonicBins[static_cast<std::size_t>(index)];
}

AdcFigures AdcStats::Figures() const {
    AdcFigures f;
    f.points = m_points;
    f.fundamentalBin = m_fundamentalBin;
    f.harmonicBins = m_harmonicBins;
    f.extents = m_extents;
    f.idealSnr = IdealSnr();
    f.snr = m_snr;
    f.sinad = m_sinad;
    f.enob = m_enob;
    f.sfdr = m_sfdr;
    f.thdPercent = m_thdPercent;
    f.thdDb = m_thdDb;
    f.noisePerBin = m_noisePerBin;
    return f;
}

double AdcStats::EquivalentNoiseBandwidth(FftWindow window) {
    switch (window) {
        case FftWindow::None:
            return 1.0;
        case FftWindow::Bartlett:
            return 1.46;
        case FftWindow::Blackman:
            return 1.73;
        case FftWindow::Hamming:
            return 1.37;
        case FftWindow::Hanning:
        case FftWindow::Kaiser:
            return 1.5;
    }
    return 1.0;
}

}  // namespace korvane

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
    m_harmonics = std::clamp(harmonics, 0, kMaxHarmonics);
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

void AdcStats::CopySettings(const AdcStats& other) {
    SetOrder(other.m_order);
    SetBits(other.m_bits);
    SetHarmonics(other.m_harmonics);
    SetWindow(other.m_window);
    SetPowerSpectrum(other.m_powerSpectrum);
    SetKeepDc(other.m_keepDc);
    SetIntermodulationMode(other.m_intermodulation);
    SetBinsPerHarmonic(other.m_binsPerHarmonic);
    SetScale(other.m_scale);
    SetOffset(other.m_offset);
    SetAlpha(other.m_engine.Alpha());
    SetAveraging(other.m_engine.Averaging());
    m_exclusions = other.m_exclusions;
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
    // What AddRealSample does per value, in two passes over stretches small enough to stay
    // in the cache between them; the statistics see the values in order.
    const std::size_t take = std::min<std::size_t>(samples.size(), m_points - m_sampleCount);
    std::complex<float>* input = m_input + m_sampleCount;
    for (std::size_t start = 0; start < take; start += dsp::kCacheStretch) {
        const std::size_t count = std::min(dsp::kCacheStretch, take - start);
        const double* values = samples.data() + start;
        m_sampleStats.AddRange(values, count);
        for (std::size_t i = 0; i < count; ++i) {
            input[start + i] = std::complex<float>(static_cast<float>(values[i]), 0.0f);
        }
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
    // N/2. Written straight into place rather than copied and rotated. The peak is the
    // first largest value (as std::max_element finds it): a NaN in the first place stays.
    double* complexDb = m_complexDb.data();
    const std::size_t lowPeak =
        dsp::DecibelsWithPeak(magnitude + half, m_floorMagnitude, m_fullScale, complexDb, half);
    const std::size_t highPeak = half + dsp::DecibelsWithPeak(magnitude, m_floorMagnitude,
                                                              m_fullScale, complexDb + half, half);
    if (complexDb[0] != complexDb[0]) {
        m_complexPeak = 0;
    } else {
        m_complexPeak = static_cast<std::uint32_t>(
            complexDb[highPeak] > complexDb[lowPeak] ? highPeak : lowPeak);
    }

    // Fold the negative frequencies onto the positive ones: bin i gets u[i] + u[N-1-i] and
    // the second half keeps the negative frequencies in reverse order. The mirror of bin
    // i is taken as N-1-i rather than N-i, so a tone at bin k shows at folded bins k and
    // k-1 and the noise of two neighbouring bins adds up in each folded bin; the figures
    // users compare against were computed this way. Done in stretches, so that the bin
    // statistics (every folded magnitude, in bin order) read the first half from the cache.
    double* folded = m_magnitude.data();
    for (std::size_t start = 0; start < half; start += dsp::kCacheStretch) {
        const std::size_t count = std::min<std::size_t>(dsp::kCacheStretch, half - start);
        dsp::FoldMirroredDecibels(magnitude, n, start, count, m_floorMagnitude, m_fullScale, folded,
                                  m_realDb.data());
        m_binStats.AddRange(folded + start, count);
    }
    m_binStats.AddRange(folded + half, half);
    // The second half holds u[N-1-i], whose decibels the complex view already has at
    // half - 1 - i.
    std::reverse_copy(complexDb, complexDb + half, m_realDb.data() + half);
    dsp::FoldMirrored(phase, m_phase.data(), n);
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

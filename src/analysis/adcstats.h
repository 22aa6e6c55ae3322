#pragma once
// The converter analyser: collects a frame of samples, turns it into spectra through its
// Fourier engine, and measures signal, noise, harmonics and the quality figures on them.
//
// A frame is: Reset, N AddRealSample/AddComplexSample calls, SetExtent for any extents
// stored by the user, Process; then the figures and vectors are read. For an averaged
// spectrum, switch SetAveraging on, Reset/add/Accumulate each frame, switch it off, and
// Process transforms the last frame once more, yielding the mean magnitude.

#include <array>
#include <complex>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "analysis/fourier.h"
#include "analysis/samplestatistics.h"
#include "analysis/signalops.h"

namespace korvane {

// The figures of one Process call, for callers that print or tabulate them.
struct AdcFigures {
    std::uint32_t points = 0;
    std::int32_t fundamentalBin = 0;
    std::vector<std::int32_t> harmonicBins;
    std::array<std::uint32_t, 4> extents{};
    double idealSnr = 0.0;
    double snr = 0.0;
    double sinad = 0.0;
    double enob = 0.0;
    double sfdr = 0.0;
    double thdPercent = 0.0;
    double thdDb = 0.0;
    double noisePerBin = 0.0;
};

class AdcStats {
public:
    struct Range {
        std::uint32_t start = 0;
        std::uint32_t end = 0;
    };
    using ProcessCompletionEvent = std::function<void(const AdcStats&)>;

    static constexpr int kDefaultOrder = 12;
    // Harmonics searched at most: as many as the largest spectrum has bins. The count
    // comes from description files, and each one costs a list entry and a search.
    static constexpr int kMaxHarmonics = 1 << 22;

    AdcStats();
    AdcStats(const AdcStats&) = delete;
    AdcStats& operator=(const AdcStats&) = delete;

    // Takes every setting of other (order, bits, harmonics, window, modes, scale, offset,
    // alpha, averaging, exclusion ranges) and none of its frame, results or completion
    // event: an analyser of the same options for work on another thread.
    void CopySettings(const AdcStats& other);

    // Setters only mark the analyser unconfigured; the work happens at the next Reset or
    // sample. Orders outside 7 ... 22 are taken as the nearest supported one, harmonics
    // outside 0 ... kMaxHarmonics as the nearest limit.
    void SetOrder(int order);
    void SetBits(int bits);
    void SetHarmonics(int harmonics);
    void SetWindow(FftWindow window);
    void SetPowerSpectrum(bool on);
    void SetKeepDc(bool on);
    void SetIntermodulationMode(bool on);
    void SetBinsPerHarmonic(int bins);
    void SetScale(double scale);
    void SetOffset(double offset);
    void SetAlpha(float alpha);  // straight to the engine

    void Configure();
    void Reset();
    void AddRealSample(double x);
    void AddComplexSample(double re, double im);
    void AddRealSamples(std::span<const double> samples);
    void AddComplexSamples(std::span<const std::complex<double>> samples);

    // Averaging over several frames (see the class comment).
    void SetAveraging(bool on);
    bool Accumulate();

    // Spectrum stage then measurements; never throws. Raises the completion event.
    void Process();

    void SetExtent(int k, std::uint32_t bin);
    std::uint32_t Extent(int k) const;
    const std::array<std::uint32_t, 4>& Extents() const { return m_extents; }
    void AddExclusionRange(std::uint32_t startBin, std::uint32_t endBin);
    void ClearExclusionRanges();
    const std::vector<Range>& ExclusionRanges() const { return m_exclusions; }
    void SetProcessCompletionEvent(ProcessCompletionEvent handler);

    // Settings.
    int Order() const { return m_order; }
    int Bits() const { return m_bits; }
    FftWindow Window() const { return m_window; }
    int Harmonics() const { return m_harmonics; }
    int BinsPerHarmonic() const { return m_binsPerHarmonic; }
    int SearchHalfWidth() const { return m_searchHalfWidth; }
    bool KeepDc() const { return m_keepDc; }
    bool IntermodulationMode() const { return m_intermodulation; }
    bool PowerSpectrumMode() const { return m_powerSpectrum; }
    double Scale() const { return m_scale; }
    double Offset() const { return m_offset; }
    double FullScale() const { return m_fullScale; }
    bool Configured() const { return m_configured; }

    // Spectrum vectors (N entries each) and frame facts.
    std::uint32_t Points() const { return m_points; }
    std::uint32_t Half() const { return m_half; }
    std::uint32_t SampleCount() const { return m_sampleCount; }
    const std::vector<double>& Magnitude() const { return m_magnitude; }
    const std::vector<double>& RealViewDb() const { return m_realDb; }
    const std::vector<double>& ComplexViewDb() const { return m_complexDb; }
    const std::vector<double>& Phase() const { return m_phase; }
    std::uint32_t ComplexViewPeak() const { return m_complexPeak; }
    const SampleStatistics& SampleStats() const { return m_sampleStats; }
    const SampleStatistics& BinStats() const { return m_binStats; }

    // Figures.
    std::int32_t FundamentalBin() const { return m_fundamentalBin; }
    std::int32_t SecondToneBin() const { return m_secondToneBin; }
    std::int32_t HarmonicBin(int index) const;
    int HarmonicsCount() const { return static_cast<int>(m_harmonicBins.size()); }
    const std::vector<std::int32_t>& HarmonicBins() const { return m_harmonicBins; }
    double Signal() const { return m_signal; }
    double NoiseAndDistortion() const { return m_noiseAndDistortion; }
    double Noise() const { return m_noise; }
    double HarmonicPower() const { return m_harmonicPower; }
    double Snr() const { return m_snr; }
    double Sinad() const { return m_sinad; }
    double Enob() const { return m_enob; }
    double Sfdr() const { return m_sfdr; }
    double ThdPercent() const { return m_thdPercent; }
    double ThdDb() const { return m_thdDb; }
    double NoisePerBin() const { return m_noisePerBin; }
    double IdealSnr() const { return m_binStats.IdealSnr(); }
    std::int64_t SpurBin() const { return m_spurBin; }
    AdcFigures Figures() const;

    // Equivalent noise bandwidth in bins used for the noise per bin.
    static double EquivalentNoiseBandwidth(FftWindow window);

    Fourier& Engine() { return m_engine; }
    const Fourier& Engine() const { return m_engine; }

private:
    void SpectrumStage();
    void Measure();
    void MeasureNormal(std::int64_t noiseStart);
    void MeasureIntermodulation(std::int64_t noiseStart);
    void AutomaticExtents(std::int64_t centre, std::uint32_t& left, std::uint32_t& right) const;
    std::int64_t SecondTone(std::int64_t centre) const;
    std::int64_t LargestNear(std::int64_t centre) const;
    double MagnitudeAt(std::int64_t bin) const;
    double SquaresOver(std::int64_t begin, std::int64_t end) const;
    double ClampedSquaresAround(std::int64_t bin) const;
    bool Excluded(std::int64_t bin) const;
    // Bins first ... last (inclusive) that a sum leaves out.
    struct BinInterval {
        std::int64_t first = 0;
        std::int64_t last = 0;
    };
    // Fills m_skips, sorted, with the bins inside the exclusion ranges and, when asked,
    // those near a harmonic and those inside the second tone's band.
    void CollectSkips(bool nearHarmonics, bool secondBand);
    // Calls run(begin, end) for each run of bins of [from, to) outside m_skips, in order.
    template <typename Run>
    void ForEachRun(std::int64_t from, std::int64_t to, Run run) const;
    // Adds magnitude[begin ... end) to a noise accumulator, noting the bin of its maximum.
    void AddNoiseRun(SampleStatistics& side, std::int64_t& peakBin, std::int64_t begin,
                     std::int64_t end);
    void ClearResults();

    Fourier m_engine;
    int m_bits = 16;
    int m_order = kDefaultOrder;
    FftWindow m_window = FftWindow::Blackman;
    int m_harmonics = 6;
    int m_binsPerHarmonic = 2;
    int m_searchHalfWidth = 5;
    bool m_keepDc = false;
    bool m_intermodulation = false;
    bool m_powerSpectrum = false;
    double m_scale = 1.0;
    double m_offset = 0.0;
    double m_fullScale = 0.0;
    double m_floorMagnitude = 0.0;
    bool m_configured = false;
    std::uint32_t m_sampleCount = 0;
    std::uint32_t m_points = 1u << kDefaultOrder;
    std::uint32_t m_half = m_points / 2;
    std::complex<float>* m_input = nullptr;  // the engine's input frame
    std::vector<double> m_magnitude;
    std::vector<double> m_realDb;
    std::vector<double> m_complexDb;
    std::vector<double> m_phase;
    std::uint32_t m_complexPeak = 0;
    SampleStatistics m_binStats;
    SampleStatistics m_sampleStats;

    // Measurements.
    std::array<std::uint32_t, 4> m_extents{};
    std::vector<Range> m_exclusions;
    std::vector<std::int32_t> m_harmonicBins;
    std::int32_t m_fundamentalBin = 0;
    std::int32_t m_secondToneBin = 0;
    double m_signal = 0.0;
    double m_noiseAndDistortion = 0.0;
    double m_noise = 0.0;
    double m_harmonicPower = 0.0;
    double m_snr = 0.0;
    double m_sinad = 0.0;
    double m_enob = 0.0;
    double m_sfdr = 0.0;
    double m_thdPercent = 0.0;
    double m_thdDb = 0.0;
    double m_noisePerBin = 0.0;
    std::int64_t m_spurBin = 0;
    SampleStatistics m_noiseLeft;
    SampleStatistics m_noiseRight;
    // Bins of the noise accumulators' maxima; the accumulators skip excluded bins and the
    // second tone's band, so their own indexes are not bin numbers. -1 = none yet.
    std::int64_t m_noiseLeftPeakBin = -1;
    std::int64_t m_noiseRightPeakBin = -1;
    std::vector<std::int64_t> m_foundBins;  // harmonic or product search, kept between frames
    std::vector<BinInterval> m_skips;       // kept between frames
    ProcessCompletionEvent m_completion;
};

}  // namespace korvane

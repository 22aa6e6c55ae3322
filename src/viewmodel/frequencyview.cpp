/*
 * Turns frequency analysis results into what the spectrum charts draw. Layout builders read
 * Globals into a TimeChartLayout for the one-sided (real) and two-sided (complex) graphs.
 * ResetSpectrumGraphData must run before CopyChannelSpectrum, which writes each channel into the
 * flat per-subset buffers it sized. MakeAutomaticMarks places harmonic, extent and peak marks.
 * SpectrumClickState pairs clicks on the real graph into extents or exclusions, and the scroll
 * helpers size and step the offset bar.
 */
#include "viewmodel/frequencyview.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/adcstats.h"
#include "analysis/frequencyanalysis.h"
#include "settings/globals.h"
#include "viewmodel/numbertext.h"

namespace korvane {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A non-empty stored title always wins; otherwise the title follows the power spectrum setting.
std::string DefaultTitle(const Globals& settings, const std::string& stored) {
    if (!stored.empty()) {
        return stored;
    }
    return settings.PowerSpectrum ? "Power vs Frequency" : "Amplitude vs Frequency";
}

// What both graphs share: the dB axis, the X axis, the cursor mode and the legend.
TimeChartLayout CommonLayout(const Globals& settings, int channels, const FrequencyAxis& axis) {
    // One dB axis holding a subset per channel; the complex real layout adds a phase axis after
    // this one.
    const GraphParms& parms = settings.FftGraph;
    TimeChartLayout layout;
    ChartAxisLayout magnitude;
    magnitude.subsets = channels;
    magnitude.logarithmic = parms.YAxisScale == kFftScaleLog;
    // Only a YAxisScaling of 1 fixes the axis to the stored limits; any other value leaves min and
    // max unset.
    if (parms.YAxisScaling == 1) {
        magnitude.fixedLimits = true;
        magnitude.min = parms.LowerLimit;
        magnitude.max = parms.UpperLimit;
    }
    magnitude.label = "dB";
    layout.axes.push_back(magnitude);
    // Disabled channels get no legend entry, but their subset number still counts, so legend
    // subsets can skip numbers.
    for (int c = 0; c < channels; ++c) {
        if (ChannelEnabled(settings.GraphEnable, c)) {
            layout.legend.push_back({c, "Ch " + std::to_string(c), PlotLineColor(settings, c)});
        }
    }
    layout.xLogarithmic = parms.XAxisScale == kFftScaleLog;
    // Kilohertz only when the axis has a sample rate, else frequency as a fraction of Fs.
    layout.xLabel = axis.sampleRate ? "KHz " : "F/Fs ";
    layout.hotSpots = parms.CursorMode == 1;
    return layout;
}

// Returns NaN for a bin outside the vector, so a mark at a missing bin has no level instead of
// reading out of range.
double At(const std::vector<double>& values, std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(values.size())) {
        return kNaN;
    }
    return values[static_cast<std::size_t>(index)];
}

}  // namespace

// Scaling must be on and the rate positive: 48 kHz gives a Nyquist of 24; otherwise the axis keeps
// its defaults, with sampleRate false.
FrequencyAxis MakeFrequencyAxis(bool enableScaling, double sampleRateKhz) {
    FrequencyAxis axis;
    if (enableScaling && sampleRateKhz > 0) {
        axis.nyquist = sampleRateKhz / 2.0;
        axis.sampleRate = true;
    }
    return axis;
}

TimeChartLayout MakeRealSpectrumLayout(const Globals& settings, int channels, bool complex,
                                       int multiAxesPosition, const FrequencyAxis& axis) {
    TimeChartLayout layout = CommonLayout(settings, channels, axis);
    // For complex data the first channels subsets are magnitudes and the next channels subsets are
    // phases.
    layout.subsets = complex ? 2 * channels : channels;
    if (complex) {
        // The magnitude axis gets the splitter's share, clamped to 5..95 percent: a position of
        // 120 gives 0.95 to magnitude and 0.05 to phase.
        const double share = std::clamp(multiAxesPosition, 5, 95) / 100.0;
        layout.axes[0].proportion = share;
        ChartAxisLayout phase;
        phase.subsets = channels;
        phase.proportion = 1.0 - share;
        phase.label = "Phase (deg)";
        layout.axes.push_back(phase);
        layout.separators = true;
        for (const ChartLegendEntry& entry : layout.legend) {
            // Each phase subset (channels + c) is styled in its channel's colour without a legend
            // entry of its own.
            layout.styledOnly.push_back({channels + entry.subset, "", entry.color});
        }
    }
    layout.title = DefaultTitle(settings, settings.FftTitle);
    layout.subtitle = settings.FftSubtitle;
    return layout;
}

TimeChartLayout MakeComplexSpectrumLayout(const Globals& settings, int channels,
                                          const FrequencyAxis& axis) {
    // The two-sided graph has no phase axis: one subset per channel.
    TimeChartLayout layout = CommonLayout(settings, channels, axis);
    layout.subsets = channels;
    layout.title = DefaultTitle(settings, settings.CfftTitle);
    layout.subtitle = settings.CfftSubtitle;
    return layout;
}

// Every buffer is refilled with nullValue, so points a channel never writes read as null. half is
// points / 2 rounded down; the two-sided buffers hold points values per channel, e.g. 2 channels
// of 1024 points take 2048.
void ResetSpectrumGraphData(SpectrumGraphData& data, int channels, std::uint32_t points,
                            bool complex, double nullValue) {
    data.channels = std::max(channels, 0);
    data.points = points;
    data.half = points / 2;
    data.complex = complex;
    const std::size_t real = static_cast<std::size_t>(data.RealSubsets()) * data.half;
    const std::size_t twoSided =
        complex ? static_cast<std::size_t>(data.channels) * data.points : 0;
    data.realX.assign(real, nullValue);
    data.realY.assign(real, nullValue);
    data.complexX.assign(twoSided, nullValue);
    data.complexY.assign(twoSided, nullValue);
}

void CopyChannelSpectrum(SpectrumGraphData& data, int channel, const AdcStats& analyser,
                         const FrequencyAxis& axis) {
    // A channel out of range, or an analyser run with another point count, is skipped without
    // writing anything.
    if (channel < 0 || channel >= data.channels || analyser.Points() != data.points) {
        return;
    }
    const std::size_t half = data.half;
    const double halfValue = static_cast<double>(half);
    const std::vector<double>& realDb = analyser.RealViewDb();
    const std::size_t block = static_cast<std::size_t>(channel) * half;
    for (std::size_t i = 0; i < half; ++i) {
        data.realX[block + i] = axis.RealX(static_cast<double>(i), halfValue);
        data.realY[block + i] = realDb[i];
    }
    if (!data.complex) {
        return;
    }
    const std::vector<double>& phase = analyser.Phase();
    // Phase subsets follow all magnitude subsets: with 2 channels and half 512, channel 1's phase
    // starts at 3 * 512 = 1536.
    const std::size_t phaseBlock = static_cast<std::size_t>(data.channels + channel) * half;
    for (std::size_t i = 0; i < half; ++i) {
        // The phase curve reuses the magnitude's X values and reads the upper half of Phase().
        data.realX[phaseBlock + i] = data.realX[block + i];
        data.realY[phaseBlock + i] = phase[half + i];
    }
    const std::vector<double>& complexDb = analyser.ComplexViewDb();
    const std::size_t n = data.points;
    const std::size_t twoSided = static_cast<std::size_t>(channel) * n;
    // The two-sided view takes all points bins per channel, placed by ComplexX.
    for (std::size_t i = 0; i < n; ++i) {
        data.complexX[twoSided + i] = axis.ComplexX(static_cast<double>(i), halfValue);
        data.complexY[twoSided + i] = complexDb[i];
    }
}

// The frequency, then " KHz" or " *Fs" after the axis kind, then the level in dB in square
// brackets.
std::string PeakMarkText(double frequency, double levelDb, bool sampleRateAxis) {
    return FormatNumber(frequency, 'g', 6) + (sampleRateAxis ? " KHz" : " *Fs") + " [" +
           FormatNumber(levelDb, 'g', 2) + "dB]";
}

// Two indices per exclusion: 0 and 1 give Ex0, 2 and 3 give Ex1.
std::string ExclusionMarkText(int index) {
    return "Ex" + std::to_string(index / 2);
}

AutomaticSpectrumMarks MakeAutomaticMarks(const AdcStats& analyser, const FrequencyAxis& axis,
                                          bool intermodulation) {
    AutomaticSpectrumMarks marks;
    const double half = analyser.Half();
    const std::vector<double>& realDb = analyser.RealViewDb();
    const std::vector<std::int32_t>& harmonics = analyser.HarmonicBins();
    // Bins of zero are skipped; the label is the harmonic's position in the list counting from 1,
    // so it still counts a skipped bin.
    for (std::size_t j = 0; j < harmonics.size(); ++j) {
        const std::int32_t h = harmonics[j];
        if (h != 0) {
            marks.real.push_back(
                {axis.RealX(h, half), At(realDb, h), std::to_string(j + 1), 0x000000, 0});
        }
    }
    // Walks the extents from last to first: 3, 2, 1, 0 with intermodulation, else 1, 0. Extents 0
    // and 1 take the first colour, even ones read "L" and odd ones "R".
    for (int k = intermodulation ? 3 : 1; k >= 0; --k) {
        const std::uint32_t extent = analyser.Extent(k);
        SpectrumMark mark;
        mark.color = k < 2 ? kFirstExtentColor : kSecondExtentColor;
        if (extent == 0) {
            // Keeps the list's shape: the chart leaves a mark without a place out.
            mark.x = kNaN;
            mark.y = kNaN;
        } else {
            mark.x = axis.RealX(extent, half);
            mark.y = At(realDb, extent);
            mark.text = k % 2 == 0 ? "L" : "R";
        }
        marks.real.push_back(mark);
    }
    const std::int32_t f = analyser.FundamentalBin();
    const double fx = axis.RealX(f, half);
    const double fy = At(realDb, f);
    // The fundamental's mark is always the last real mark, after the extent marks.
    marks.real.push_back({fx, fy, PeakMarkText(fx, fy, axis.sampleRate), 0x000000, 0});

    const std::uint32_t p = analyser.ComplexViewPeak();
    const double px = axis.ComplexX(p, half);
    const double py = At(analyser.ComplexViewDb(), p);
    // The complex graph gets one mark, at the two-sided view's peak.
    marks.complex.push_back({px, py, PeakMarkText(px, py, axis.sampleRate), 0x000000, 0});
    return marks;
}

// The next click on the real graph counts as a first click again.
void SpectrumClickState::Reset() {
    m_second = false;
    m_firstX = 0.0;
    m_firstY = 0.0;
}

// A note click is handled first, on any axis; otherwise only axis 0, the dB axis, takes clicks,
// and each such click toggles between first and second.
SpectrumClickResult SpectrumClickState::RealGraphClick(const SpectrumClickContext& context,
                                                       double x, double y, int axis,
                                                       std::array<double, 4>& extents) {
    SpectrumClickResult result;
    if (context.noteButton) {
        result.kind = SpectrumClick::Note;
        result.x1 = x;
        result.y1 = y;
        return result;
    }
    if (axis != 0) {
        result.kind = SpectrumClick::Ignored;
        return result;
    }
    const bool second = m_second;
    m_second = !m_second;
    if (context.excludeButton) {
        if (!second) {
            m_firstX = x;
            m_firstY = y;
            result.kind = SpectrumClick::FirstPoint;
            return result;
        }
        result.kind = SpectrumClick::Exclusion;
        result.x1 = m_firstX;
        result.y1 = m_firstY;
        result.x2 = x;
        result.y2 = y;
        if (result.x2 < result.x1) {
            std::swap(result.x1, result.x2);
            std::swap(result.y1, result.y2);
        }
        // Both ends are ordered by X and then turned into bins from their fraction of the Nyquist
        // frequency.
        result.startBin = ExtentBin(result.x1 / context.nyquist, context.half);
        result.endBin = ExtentBin(result.x2 / context.nyquist, context.half);
        return result;
    }
    // The intermodulation pair sits at extents 2 and 3, the main pair at 0 and 1.
    const std::size_t pair = context.imExtentButton && context.intermodulation ? 2 : 0;
    // Extents are stored as a fraction of Nyquist: a click at x = 6 with a Nyquist of 24 stores
    // 0.25.
    extents[pair + (second ? 1 : 0)] = x / context.nyquist;
    if (!second) {
        result.kind = SpectrumClick::FirstPoint;
        return result;
    }
    // A pair clicked right to left is swapped, so the lower extent always comes first.
    if (extents[pair] > extents[pair + 1]) {
        std::swap(extents[pair], extents[pair + 1]);
    }
    result.kind = SpectrumClick::ExtentPair;
    return result;
}

// Shown only when the data is longer than one transform.
bool SpectrumScrollBarShown(std::int64_t dataLength, std::uint32_t points) {
    return dataLength > static_cast<std::int64_t>(points);
}

// An average below 1 counts as 1: average 4 and 1024 points span 4 * 512 + 1024 = 3072 samples, so
// on a 30720-sample file the page is a tenth of kScrollBarMaximum, clamped to at least 1.
int SpectrumScrollPageSize(int average, std::uint32_t points, std::int64_t dataLength) {
    const double frames =
        std::trunc(std::max(average, 1) * (points / 2.0) + static_cast<double>(points));
    const double page = frames * kScrollBarMaximum / std::max<double>(dataLength, 1.0);
    return static_cast<int>(std::clamp(page, 1.0, static_cast<double>(kScrollBarMaximum)));
}

std::optional<double> SpectrumScrolledOffset(ScrollCode code, int position, double offset,
                                             std::int64_t dataLength, std::uint32_t points,
                                             bool ctrlHeld) {
    // The largest offset is the data length less one transform, e.g. 10000 - 1024 = 8976, so a
    // full transform always fits.
    return StepOffset(code, position, offset, points,
                      static_cast<double>(dataLength) - static_cast<double>(points), ctrlHeld,
                      false);
}

std::string AlphaText(double alpha) {
    // Infinity and NaN skip the reshaping below and are formatted plainly.
    if (!std::isfinite(alpha)) {
        return FormatNumber(alpha, 'g', 6);
    }
    // Scientific with three decimals, then the decimals' trailing zeros and a bare point
    // dropped and the exponent written without leading zeros.
    std::string text = FormatNumber(alpha, 'e', 3);
    const std::size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    const int exponent = std::stoi(text.substr(e + 1));
    while (!mantissa.empty() && mantissa.back() == '0') {
        mantissa.pop_back();
    }
    if (!mantissa.empty() && mantissa.back() == '.') {
        mantissa.pop_back();
    }
    // 0.0025 reads as 2.500e-03 and comes out as 2.5E-3; 1.0 comes out as 1E+0.
    return mantissa + "E" + (exponent < 0 ? "-" : "+") + std::to_string(std::abs(exponent));
}

}  // namespace korvane

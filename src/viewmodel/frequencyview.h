#pragma once
// What the Frequency page computes without widgets: the frequency axis, the chart
// layouts, the graph arrays filled from the analyser, the automatic marks, the two-click
// placements of extents and exclusion ranges, and the offset scroll bar's arithmetic.
// The page shows the results; the analysis itself is in analysis/frequencyanalysis.h.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "viewmodel/timechartlayout.h"
#include "viewmodel/viewstate.h"

namespace korvane {

class AdcStats;
class Globals;

// ---- The frequency axis ----

// The Nyquist value: half the sample rate (kHz) when scaling is on and the rate is known,
// else 0.5, the axis then being in fractions of the sample rate.
struct FrequencyAxis {
    double nyquist = 0.5;
    bool sampleRate = false;  // the axis is in kHz

    // X of bin `bin` of the real view (half bins from 0 to the Nyquist value).
    double RealX(double bin, double half) const { return bin / half * nyquist; }
    // X of bin `bin` of the two-sided view (N bins from -Nyquist to +Nyquist).
    double ComplexX(double bin, double half) const { return bin / half * nyquist - nyquist; }
};
FrequencyAxis MakeFrequencyAxis(bool enableScaling, double sampleRateKhz);

// ---- Chart layouts ----

// "FFT X Axis Scale" and "FFT Y Axis Scale" hold the chart's scale numbers: 1 linear, 2 log.
constexpr std::int32_t kFftScaleLinear = 1;
constexpr std::int32_t kFftScaleLog = 2;

// The real graph: one subset per channel on the dB axis and, for complex data, one more
// per channel on a phase axis below it; multiAxesPosition is the splitter's share of the
// height for the dB axis (5 .. 95). Channels in graphEnable are in the legend.
TimeChartLayout MakeRealSpectrumLayout(const Globals& settings, int channels, bool complex,
                                       int multiAxesPosition, const FrequencyAxis& axis);
// The two-sided graph of complex data: one subset per channel.
TimeChartLayout MakeComplexSpectrumLayout(const Globals& settings, int channels,
                                          const FrequencyAxis& axis);

// ---- The graph arrays ----

// Subset-major X and Y arrays of both graphs. The real graph has channels x half points
// (twice that for complex data: the phases follow the magnitudes); the two-sided graph
// channels x N. Channels not analysed keep the null value and draw nothing.
struct SpectrumGraphData {
    int channels = 0;
    std::uint32_t points = 0;
    std::uint32_t half = 0;
    bool complex = false;
    std::vector<double> realX;
    std::vector<double> realY;
    std::vector<double> complexX;
    std::vector<double> complexY;

    int RealSubsets() const { return complex ? 2 * channels : channels; }
};
// Sizes the arrays for a refresh and fills them with nullValue.
void ResetSpectrumGraphData(SpectrumGraphData& data, int channels, std::uint32_t points,
                            bool complex, double nullValue);
// Copies the analyser's vectors of one channel into its blocks.
void CopyChannelSpectrum(SpectrumGraphData& data, int channel, const AdcStats& analyser,
                         const FrequencyAxis& axis);

// ---- Marks ----

// A mark placed by the page on one of its graphs.
struct SpectrumMark {
    double x = 0.0;  // NaN: an invisible place holder
    double y = 0.0;
    std::string text;
    std::uint32_t color = 0;  // 0x00BBGGRR
    int axis = 0;
};

constexpr std::uint32_t kFirstExtentColor = 0x000000;
constexpr std::uint32_t kSecondExtentColor = 0x808080;

// The automatic marks of the analysed channel after Process: on the real graph the
// harmonics (labelled by their slot, 1, 2, ...), the extents from the last to the first
// ("L" and "R"; the second pair only in intermodulation mode, a zero extent invisible) and
// the fundamental; on the two-sided graph the peak.
struct AutomaticSpectrumMarks {
    std::vector<SpectrumMark> real;
    std::vector<SpectrumMark> complex;
};
AutomaticSpectrumMarks MakeAutomaticMarks(const AdcStats& analyser, const FrequencyAxis& axis,
                                          bool intermodulation);
// The text of a peak's mark: the frequency with six significant digits and " KHz" or
// " *Fs", then " [", the level with two significant digits and "dB]".
std::string PeakMarkText(double frequency, double levelDb, bool sampleRateAxis);
// The text of exclusion mark `index`: two marks per range, "Ex0", "Ex0", "Ex1", ...
std::string ExclusionMarkText(int index);

// ---- Clicks on the graphs ----

// The buttons and settings a click on the real graph depends on.
struct SpectrumClickContext {
    bool noteButton = false;     // "Add manual annotation" is down
    bool excludeButton = false;  // "Exclude range " is down
    bool imExtentButton = false;
    bool intermodulation = false;  // "Im Mode"
    double nyquist = 0.5;
    std::uint32_t half = 0;
};

enum class SpectrumClick {
    Note,        // open the note dialog at the point
    Ignored,     // a click off the main axis
    FirstPoint,  // the first of two clicks: take the automatic marks away and redraw
    Exclusion,   // a range was excluded: add its marks and range, refresh
    ExtentPair,  // a pair of extents was placed (stored, ordered): refresh
};

struct SpectrumClickResult {
    SpectrumClick kind = SpectrumClick::Ignored;
    // Exclusion: the two points ordered by x, and the range in bins.
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
    std::uint32_t startBin = 0;
    std::uint32_t endBin = 0;
};

// The two-click placements on the real graph. Clicks are taken in this order: a note
// while the note button is down, nothing off the main axis, an exclusion range while the
// exclude button is down, else an extent. Exclusion and extent clicks alternate between
// first and second click; notes and ignored clicks leave that alone.
class SpectrumClickState {
public:
    void Reset();
    // 0 while a first click is awaited, 1 after it.
    int State() const { return m_second ? 1 : 0; }
    // extents: the four stored extents (fractions of the Nyquist value), changed by
    // extent clicks.
    SpectrumClickResult RealGraphClick(const SpectrumClickContext& context, double x, double y,
                                       int axis, std::array<double, 4>& extents);
    // The two-sided graph takes notes only.
    static bool ComplexGraphTakesClick(const SpectrumClickContext& context) {
        return context.noteButton;
    }

private:
    bool m_second = false;
    double m_firstX = 0.0;
    double m_firstY = 0.0;
};

// ---- The offset scroll bar (0 .. kScrollBarMaximum) ----

// Shown only when the data holds more frames than one spectrum reads.
bool SpectrumScrollBarShown(std::int64_t dataLength, std::uint32_t points);
// The thumb's size: the frames an averaged spectrum reads, as a share of the data.
int SpectrumScrollPageSize(int average, std::uint32_t points, std::int64_t dataLength);
// The new offset for a scroll code, limited to 0 .. length - N; lines move one frame,
// pages N frames, the thumb a fraction of length - N. nullopt while the thumb is dragged
// with Ctrl held.
std::optional<double> SpectrumScrolledOffset(ScrollCode code, int position, double offset,
                                             std::int64_t dataLength, std::uint32_t points,
                                             bool ctrlHeld);

// ---- The options panel ----

// "FFT Alpha" as the panel shows it: up to three decimals of the mantissa and a signed
// exponent ("1E-2", "1.25E-2", "5E+0").
std::string AlphaText(double alpha);

}  // namespace korvane

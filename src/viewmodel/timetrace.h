#pragma once
// The Time page's data pass: every trace of the window reduced to 1000 minimum/maximum
// pairs (2000 points) in one read of its frames for all traces at once, with the
// statistics of the analysed channel, the constellation points of complex data and the
// break and seam marks gathered on the way. No widgets: the page hands the arrays to its
// charts.

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "analysis/samplestatistics.h"
#include "datasource/job.h"

namespace korvane {

class ComplexSample;
class DataSet;
class FrameReader;
class Globals;
class OverviewPyramid;

constexpr int kTracePairs = 1000;
constexpr int kTracePoints = 2 * kTracePairs;

enum class TraceKind { Real, Magnitude, Phase, Bit };

// The value a trace shows for one sample: real - the first part; magnitude - the length
// of (I, Q), or nullValue when either part is nullValue or the length is 0; phase - the
// angle in degrees, or nullValue when it equals nullValue; bit - bit + 0.5 when that bit
// of the first part's integer is set, else bit.
double TraceValue(const ComplexSample& sample, TraceKind kind, int bit, double nullValue,
                  bool unsignedValues);

// Where the bytes of each frame lie, for seam marks.
struct SeamLayout {
    std::int64_t headerBytes = 0;
    std::int64_t eventSize = 0;
    std::int64_t eventHeader = 0;
    std::int64_t sampleBytes = 0;
    std::int64_t seamSize = 0;  // 0 (or below): no seams
};
// The seam number when the sample of `channel` in frame `frame` starts at a multiple of
// the seam size, else nullopt.
std::optional<std::int64_t> SeamAt(const SeamLayout& layout, std::int64_t frame, int channel);

// A vertical line mark found during the pass: a break (key = its frame) or a seam (key =
// the seam number).
struct TimeMark {
    std::int64_t key = 0;
    std::string text;
    double x = 0;
    std::uint32_t color = 0;
};

// Everything the pass needs, in plain numbers.
struct TimePlotRequest {
    double offset = 0;
    double span = 0;
    std::int64_t sampleCount = 0;
    double extent = 1;  // X extent of the whole data set in chart units
    int channels = 1;
    bool complex = false;
    int bits = 16;
    bool unsignedValues = false;
    std::uint64_t graphEnable = ~std::uint64_t{0};
    bool bitView = false;  // the bit traces of bitViewChannel are drawn
    int bitViewChannel = 0;
    int analysedChannel = 0;
    bool gatherStatistics = false;
    double statisticsFullScale = 65536;
    double nullValue = 0.0001234567;
    bool annotateSeams = false;
    SeamLayout seams;
    std::int64_t breakIndex = 0;
    std::uint32_t breakColor = 0x0000FF;
    std::uint32_t seamColor = 0xFF00FF;
    // Picks which extremes the constellation keeps first; the page seeds it from the
    // clock so that repeated plots do not always favour the same corner.
    std::uint32_t constellationSeed = 0;
    // The recording's overview, current for the data the reader reads: the pass then takes
    // the whole blocks of each pair from it and reads only the frames at the pairs' edges.
    // Left unused when a trace needs every frame (bit view, seams, I/Q data).
    std::shared_ptr<const OverviewPyramid> overview;

    bool ChannelEnabled(int channel) const;
    // Amplitude subsets: the channels, then the phases (complex) or the bits (bit view).
    int AmplitudeSubsets() const;
};

// What the pass produces: the arrays the charts take, subset-major, 2000 points per
// subset, with every point not written left at the null value.
struct TimePlotData {
    int subsets = 0;
    std::vector<double> x;
    std::vector<double> y;
    int constellationSubsets = 0;  // channels, for complex data; else 0
    std::vector<double> constellationX;
    std::vector<double> constellationY;
    std::vector<TimeMark> marks;
    SampleStatistics statistics;
    double windowStartX = 0;  // the amplitude chart's X limits
    double windowWidthX = 0;
    // Cancelled: the traces end with the pair being built when the stop came; the rest
    // stays undrawn. Failed: nothing could be read.
    JobStatus status = JobStatus::Complete;
};

// The X extent of the whole data set in chart units: milliseconds when scaling is on and
// the rate (kHz) is known, else frames.
double TimeExtent(std::int64_t sampleCount, bool scaling, double sampleRateKhz);

// The request for the current settings and data set.
TimePlotRequest MakeTimePlotRequest(const Globals& settings, DataSet& dataSet,
                                    bool gatherStatistics);

// The job: reads the window once with reader, every channel a trace needs together, and
// builds all traces from that one pass. Progress is in frames of the window.
TimePlotData RunTimePlotPass(FrameReader& reader, const TimePlotRequest& request,
                             std::stop_token stop = {}, const ProgressCallback& progress = {});

}  // namespace korvane

#include "viewmodel/timetrace.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "datasource/dataset.h"
#include "datasource/sample.h"
#include "settings/editvalue.h"
#include "settings/globals.h"
#include "viewmodel/viewstate.h"

namespace korvane {

namespace {

// How often a long pass lets the window breathe and asks whether to stop.
constexpr auto kPollInterval = std::chrono::milliseconds(25);
// The clock is looked at after this many samples (well under a millisecond of reading).
constexpr std::int64_t kSamplesPerClockCheck = 4096;
// Samples are read in batches of this many values, then reduced together.
constexpr std::int64_t kBatch = 256;
// Constellation points whose I and Q are this close are not drawn.
constexpr double kConstellationTolerance = 0.0001;

using Clock = std::chrono::steady_clock;

template <TraceKind Kind>
inline double ValueOf(const ComplexSample& sample, int bit, double nullValue, bool unsignedValues) {
    if constexpr (Kind == TraceKind::Real) {
        return sample.I().GetDouble(unsignedValues);
    } else if constexpr (Kind == TraceKind::Magnitude) {
        const double i = sample.I().GetDouble(unsignedValues);
        const double q = sample.Q().GetDouble(unsignedValues);
        if (i == nullValue || q == nullValue) {
            return nullValue;
        }
        const double magnitude = std::sqrt(i * i + q * q);
        return magnitude == 0 ? nullValue : magnitude;
    } else if constexpr (Kind == TraceKind::Phase) {
        const double i = sample.I().GetDouble(unsignedValues);
        const double q = sample.Q().GetDouble(unsignedValues);
        const double degrees = std::atan2(q, i) * (180.0 / std::numbers::pi);
        return degrees == nullValue ? nullValue : degrees;
    } else {
        const auto raw = static_cast<std::uint32_t>(sample.I().GetInt());
        return ((raw >> bit) & 1u) != 0 ? bit + 0.5 : static_cast<double>(bit);
    }
}

// One trace of the pass.
struct TraceJob {
    TraceKind kind = TraceKind::Real;
    int channel = 0;
    int bit = 0;
    int subset = 0;
    bool drawn = false;
    bool feedStatistics = false;
    bool constellation = false;  // the magnitude trace also fills the constellation
};

// minimum and maximum of values and the pair so far, NaNs left out. Four running pairs
// keep the comparisons independent of each other, so they overlap.
inline void ExtendRange(const double* values, std::int64_t n, double& minimum, double& maximum) {
    double low[4] = {minimum, minimum, minimum, minimum};
    double high[4] = {maximum, maximum, maximum, maximum};
    std::int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        for (int j = 0; j < 4; ++j) {
            const double v = values[i + j];
            low[j] = v < low[j] ? v : low[j];
            high[j] = v > high[j] ? v : high[j];
        }
    }
    for (; i < n; ++i) {
        const double v = values[i];
        low[0] = v < low[0] ? v : low[0];
        high[0] = v > high[0] ? v : high[0];
    }
    for (int j = 1; j < 4; ++j) {
        low[0] = low[j] < low[0] ? low[j] : low[0];
        high[0] = high[j] > high[0] ? high[j] : high[0];
    }
    minimum = low[0];
    maximum = high[0];
}

// Paces the polls of a pass by the clock, looking at the clock only every few thousand
// samples.
class PollPacer {
public:
    explicit PollPacer(const TimePlotPoll& poll) : m_poll(poll) {}
    // Always asks: the start of a trace.
    bool AskNow(std::int64_t index) {
        m_last = Clock::now();
        m_sinceCheck = 0;
        return m_poll && m_poll(index);
    }
    // Counts the samples read since the last call; asks once the interval has passed.
    bool AskWhenDue(std::int64_t samplesRead, std::int64_t index) {
        m_sinceCheck += samplesRead;
        if (!m_poll || m_sinceCheck < kSamplesPerClockCheck) {
            return false;
        }
        m_sinceCheck = 0;
        if (Clock::now() - m_last < kPollInterval) {
            return false;
        }
        return AskNow(index);
    }

private:
    const TimePlotPoll& m_poll;
    Clock::time_point m_last;
    std::int64_t m_sinceCheck = 0;
};

// Keeps the two complex samples of a constellation trace: each pair, the pair counter
// modulo 4 says whether each is replaced by a sample with a lower or a higher I.
class ConstellationKeeper {
public:
    explicit ConstellationKeeper(std::uint32_t seed) : m_counter(seed) {}
    void NextPair() { ++m_counter; }
    void Track(const ComplexSample& sample, bool unsignedValues) {
        const double i = sample.I().GetDouble(unsignedValues);
        if (!m_started) {
            m_kept[0] = m_kept[1] = sample;
            m_keptI[0] = m_keptI[1] = i;
            m_started = true;
            return;
        }
        // 0: (min, min), 1: (min, max), 2: (max, max), 3: (max, min).
        const unsigned mode = m_counter % 4;
        const bool firstLow = mode == 0 || mode == 1;
        const bool secondLow = mode == 0 || mode == 3;
        if (firstLow ? i < m_keptI[0] : i > m_keptI[0]) {
            m_kept[0] = sample;
            m_keptI[0] = i;
        }
        if (secondLow ? i < m_keptI[1] : i > m_keptI[1]) {
            m_kept[1] = sample;
            m_keptI[1] = i;
        }
    }
    bool Started() const { return m_started; }
    const ComplexSample& Kept(int j) const { return m_kept[j]; }

private:
    std::uint32_t m_counter;
    bool m_started = false;
    ComplexSample m_kept[2];
    double m_keptI[2] = {0, 0};
};

class TracePass {
public:
    TracePass(DataSet& dataSet, const TimePlotRequest& request, TimePlotData& data,
              PollPacer& pacer)
        : m_dataSet(dataSet), m_request(request), m_data(data), m_pacer(pacer) {}

    void Run(const TraceJob& job) {
        switch (job.kind) {
            case TraceKind::Real:
                Fill<TraceKind::Real>(job);
                break;
            case TraceKind::Magnitude:
                Fill<TraceKind::Magnitude>(job);
                break;
            case TraceKind::Phase:
                Fill<TraceKind::Phase>(job);
                break;
            case TraceKind::Bit:
                Fill<TraceKind::Bit>(job);
                break;
        }
    }

private:
    template <TraceKind Kind>
    void Fill(const TraceJob& job);

    void AddMark(std::int64_t key, std::string text, double x, std::uint32_t color) {
        m_data.marks.push_back({key, std::move(text), x, color});
    }

    DataSet& m_dataSet;
    const TimePlotRequest& m_request;
    TimePlotData& m_data;
    PollPacer& m_pacer;
};

template <TraceKind Kind>
void TracePass::Fill(const TraceJob& job) {
    const TimePlotRequest& r = m_request;
    const std::int64_t first = TruncateToInt64(r.offset);
    m_dataSet.Seek(first);
    m_dataSet.FillIncidentList(first, TruncateToInt64(r.offset + r.span));

    const double samplesPerPair = r.span / kTracePairs;
    const double step = m_data.windowWidthX * 0.0005;
    const double x0 = m_data.windowStartX;
    const double nullValue = r.nullValue;
    const bool unsignedValues = r.unsignedValues;
    const int bit = job.bit;
    SampleStatistics* statistics = job.feedStatistics ? &m_data.statistics : nullptr;

    // Seam marks: the byte position of this channel's sample advances by one event per
    // frame, so its remainder modulo the seam size is carried instead of divided out.
    const bool seams = job.drawn && r.annotateSeams && r.seams.seamSize > 0;
    const std::int64_t seamSize = seams ? r.seams.seamSize : 1;
    const std::int64_t channelBase =
        r.seams.headerBytes + r.seams.eventHeader + job.channel * r.seams.sampleBytes;
    const std::int64_t seamStep = ((r.seams.eventSize % seamSize) + seamSize) % seamSize;
    // The break is marked on the analysed channel only.
    const bool breaks = job.drawn && job.channel == r.analysedChannel && r.breakIndex != 0;

    double* ys = m_data.y.data() + static_cast<std::size_t>(job.subset) * kTracePoints;
    double* xs = m_data.x.data() + static_cast<std::size_t>(job.subset) * kTracePoints;
    double* cxs = nullptr;
    double* cys = nullptr;
    if (job.constellation) {
        cxs = m_data.constellationX.data() + static_cast<std::size_t>(job.channel) * kTracePoints;
        cys = m_data.constellationY.data() + static_cast<std::size_t>(job.channel) * kTracePoints;
    }
    ConstellationKeeper keeper(r.constellationSeed);

    // The accumulator and the first pair start at the null value: a point at the null
    // value is not drawn, and the small positive start keeps rounding from losing a read.
    double accumulator = nullValue > 0 && nullValue < 1 ? nullValue : 0.0;
    double previous = nullValue;
    double minimum = nullValue;
    double maximum = nullValue;
    std::int64_t index = first - 1;
    // Every frame of the window is read once and no frame beyond it: the accumulator's
    // small start would otherwise read one frame past the window (zeros at the end of
    // the set, or the next window's first frame in the statistics).
    std::int64_t budget = std::max<std::int64_t>(TruncateToInt64(r.span), r.span > 0 ? 1 : 0);
    // Nor beyond this channel's own end: the streams of a packet file need not be equally
    // long, and what lies past a stream's end is no sample.
    budget = std::min(budget, std::max<std::int64_t>(m_dataSet.SampleCount() - first, 0));
    double values[kBatch];

    if (m_pacer.AskNow(index)) {
        m_data.stopped = true;
        return;
    }
    for (int k = 0; k < kTracePairs; ++k) {
        bool stop = false;
        accumulator += samplesPerPair;
        std::int64_t count = 0;
        if (accumulator > 0) {
            count = static_cast<std::int64_t>(std::ceil(accumulator));
            accumulator -= static_cast<double>(count);
            count = std::min(count, budget);
            budget -= count;
        }
        const double pairX = x0 + 2.0 * k * step;
        std::int64_t seamRemainder = 0;
        if (seams && count > 0) {
            const std::int64_t position = channelBase + (index + 1) * r.seams.eventSize;
            seamRemainder = ((position % seamSize) + seamSize) % seamSize;
        }
        while (count > 0) {
            const std::int64_t batch = std::min(count, kBatch);
            count -= batch;
            for (std::int64_t n = 0; n < batch; ++n) {
                const ComplexSample sample = m_dataSet.GetSample();
                values[n] = ValueOf<Kind>(sample, bit, nullValue, unsignedValues);
                if (job.constellation) {
                    keeper.Track(sample, unsignedValues);
                }
            }
            if (statistics != nullptr) {
                statistics->AddRange(values, static_cast<std::size_t>(batch));
            }
            if (job.drawn) {
                if (seams || breaks) {
                    for (std::int64_t n = 0; n < batch; ++n) {
                        const std::int64_t at = index + 1 + n;
                        if (seams) {
                            if (seamRemainder == 0) {
                                const std::int64_t number =
                                    (channelBase + at * r.seams.eventSize) / seamSize;
                                AddMark(number, " " + std::to_string(number), pairX, r.seamColor);
                            }
                            seamRemainder += seamStep;
                            if (seamRemainder >= seamSize) {
                                seamRemainder -= seamSize;
                            }
                        }
                        if (breaks && k > 0 && at == r.breakIndex) {
                            AddMark(at, " Break " + std::to_string(at), pairX, r.breakColor);
                        }
                    }
                }
                ExtendRange(values, batch, minimum, maximum);
            }
            index += batch;
            if (m_pacer.AskWhenDue(batch, index)) {
                // The pair ends with what was read; the rest of the trace stays undrawn.
                stop = true;
                break;
            }
        }
        if (job.drawn) {
            // The extreme nearer to the previous point comes first, so the trace does not
            // cross itself between pairs.
            if (std::fabs(minimum - previous) > std::fabs(maximum - previous)) {
                std::swap(minimum, maximum);
            }
            xs[2 * k] = pairX;
            ys[2 * k] = minimum;
            xs[2 * k + 1] = x0 + (2.0 * k + 1) * step;
            ys[2 * k + 1] = maximum;
            if (job.constellation && keeper.Started()) {
                for (int j = 0; j < 2; ++j) {
                    const ComplexSample& kept = keeper.Kept(j);
                    const double i = kept.I().GetDouble(unsignedValues);
                    const double q = kept.Q().GetDouble(unsignedValues);
                    // Points on the diagonal are what an unwritten I/Q pair looks like.
                    if (std::fabs(i - q) > kConstellationTolerance) {
                        cxs[2 * k + j] = i;
                        cys[2 * k + j] = q;
                    }
                }
            }
            previous = minimum = maximum = ys[2 * k + 1];
        }
        if (job.constellation) {
            keeper.NextPair();
        }
        if (stop) {
            m_data.stopped = true;
            break;
        }
    }
}

}  // namespace

double TraceValue(const ComplexSample& sample, TraceKind kind, int bit, double nullValue,
                  bool unsignedValues) {
    switch (kind) {
        case TraceKind::Real:
            return ValueOf<TraceKind::Real>(sample, bit, nullValue, unsignedValues);
        case TraceKind::Magnitude:
            return ValueOf<TraceKind::Magnitude>(sample, bit, nullValue, unsignedValues);
        case TraceKind::Phase:
            return ValueOf<TraceKind::Phase>(sample, bit, nullValue, unsignedValues);
        case TraceKind::Bit:
            return ValueOf<TraceKind::Bit>(sample, bit, nullValue, unsignedValues);
    }
    return nullValue;
}

std::optional<std::int64_t> SeamAt(const SeamLayout& layout, std::int64_t frame, int channel) {
    if (layout.seamSize <= 0) {
        return std::nullopt;
    }
    const std::int64_t position = layout.headerBytes + frame * layout.eventSize +
                                  layout.eventHeader + channel * layout.sampleBytes;
    if (position % layout.seamSize != 0) {
        return std::nullopt;
    }
    return position / layout.seamSize;
}

bool TimePlotRequest::ChannelEnabled(int channel) const {
    return channel >= 0 && channel < 64 && ((graphEnable >> channel) & 1u) != 0;
}

int TimePlotRequest::AmplitudeSubsets() const {
    if (bitView) {
        return channels + bits;
    }
    return complex ? 2 * channels : channels;
}

double TimeExtent(std::int64_t sampleCount, bool scaling, double sampleRateKhz) {
    // A rate of 0 or below (or none at all) is no rate: the axis counts samples.
    if (scaling && sampleRateKhz > 0) {
        return static_cast<double>(sampleCount) / sampleRateKhz;
    }
    return EffectiveSampleCount(sampleCount);
}

TimePlotRequest MakeTimePlotRequest(const Globals& settings, DataSet& dataSet,
                                    bool gatherStatistics) {
    TimePlotRequest r;
    r.offset = settings.CurrentOffset;
    r.span = settings.DataSpan;
    r.sampleCount = dataSet.SampleCount();
    r.extent = TimeExtent(r.sampleCount, settings.EnableScaling, dataSet.GetSampleRate());
    r.channels = dataSet.GetChannels();
    r.complex = dataSet.GetComplex();
    r.bits = dataSet.GetBits();
    r.unsignedValues = dataSet.GetPolarity() == PolarityType::Unsigned;
    r.graphEnable = settings.GraphEnable;
    r.bitViewChannel = settings.DigitalViewChannel;
    // The bit traces share the second axis with the phases, so complex data has none.
    r.bitView = settings.EnableDigitalView && !r.complex && r.bitViewChannel < r.channels &&
                r.ChannelEnabled(r.bitViewChannel);
    r.analysedChannel = dataSet.GetChannel();
    r.gatherStatistics = gatherStatistics;
    r.statisticsFullScale = settings.EnableScaling && settings.InputSpan != 0
                                ? settings.InputSpan
                                : std::ldexp(1.0, r.bits);
    r.nullValue = settings.NullDataValue;
    r.annotateSeams = settings.AnnotateSeams;
    r.seams.headerBytes = dataSet.GetHeader();
    r.seams.eventSize = dataSet.GetEventSize();
    r.seams.eventHeader = dataSet.GetEventHeader();
    r.seams.sampleBytes = dataSet.GetSampleBytes();
    r.seams.seamSize = settings.SeamSize;
    r.breakIndex = settings.BreakIndex;
    r.breakColor = settings.BreakColor;
    r.seamColor = settings.SeamColor;
    r.constellationSeed = static_cast<std::uint32_t>(Clock::now().time_since_epoch().count());
    return r;
}

void RunTimePlotPass(DataSet& dataSet, const TimePlotRequest& request, TimePlotData& data,
                     const TimePlotPoll& poll) {
    const double nullValue = request.nullValue;
    const int channels = std::max(request.channels, 0);
    data.subsets = request.AmplitudeSubsets();
    data.x.assign(static_cast<std::size_t>(data.subsets) * kTracePoints, nullValue);
    data.y.assign(data.x.size(), nullValue);
    data.constellationSubsets = request.complex ? channels : 0;
    data.constellationX.assign(static_cast<std::size_t>(data.constellationSubsets) * kTracePoints,
                               nullValue);
    data.constellationY.assign(data.constellationX.size(), nullValue);
    data.marks.clear();
    data.statistics.Reset();
    data.statistics.SetFullScale(request.statisticsFullScale);
    data.stopped = false;

    const double n = request.sampleCount > 0 ? static_cast<double>(request.sampleCount) : 1.0;
    data.windowStartX = request.offset / n * request.extent;
    data.windowWidthX = request.span / n * request.extent;

    const int analysed = dataSet.GetChannel();
    const bool scaling = dataSet.GetScalingEnabled();
    PollPacer pacer(poll);
    TracePass pass(dataSet, request, data, pacer);
    const auto run = [&](TraceJob job) {
        // Nothing to draw and nothing to count: the frames need not be read.
        if (!job.drawn && !job.feedStatistics) {
            return;
        }
        dataSet.SetChannel(job.channel);
        dataSet.SetScalingEnabled(job.kind == TraceKind::Bit ? false : scaling);
        pass.Run(job);
    };
    for (int c = 0; c < channels; ++c) {
        const bool drawn = request.ChannelEnabled(c);
        const bool analysedHere = request.gatherStatistics && c == request.analysedChannel;
        if (request.bitView && c == request.bitViewChannel) {
            for (int b = 0; b < request.bits; ++b) {
                run({TraceKind::Bit, c, b, channels + b, true, false, false});
            }
        }
        if (request.complex) {
            run({TraceKind::Magnitude, c, 0, c, drawn, analysedHere, drawn});
            run({TraceKind::Phase, c, 0, channels + c, drawn, false, false});
        } else {
            run({TraceKind::Real, c, 0, c, drawn, analysedHere, false});
        }
    }
    dataSet.SetChannel(analysed);
    dataSet.SetScalingEnabled(scaling);
}

}  // namespace korvane

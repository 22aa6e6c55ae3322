#include "viewmodel/timetrace.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <numeric>
#include <span>

#include "datasource/dataset.h"
#include "datasource/framereader.h"
#include "datasource/sample.h"
#include "overview/overviewpyramid.h"
#include "settings/editvalue.h"
#include "settings/globals.h"
#include "viewmodel/viewstate.h"

namespace korvane {

namespace {

// Constellation points whose I and Q are this close are not drawn.
constexpr double kConstellationTolerance = 0.0001;

using Clock = std::chrono::steady_clock;

inline double MagnitudeValue(double i, double q, double nullValue) {
    if (i == nullValue || q == nullValue) {
        return nullValue;
    }
    const double magnitude = std::sqrt(i * i + q * q);
    return magnitude == 0 ? nullValue : magnitude;
}

inline double PhaseValue(double i, double q, double nullValue) {
    const double degrees = std::atan2(q, i) * (180.0 / std::numbers::pi);
    return degrees == nullValue ? nullValue : degrees;
}

// raw: the unscaled value, whose integer form holds the bits as GetInt gives them.
inline double BitValue(double raw, int bit) {
    const auto bits = static_cast<std::uint32_t>(TruncateToInt32(raw));
    return ((bits >> bit) & 1u) != 0 ? bit + 0.5 : static_cast<double>(bit);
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

// minimum and maximum of values and the pair so far, NaNs left out. Two running pairs of
// two lanes each keep the comparisons independent and in vector registers; the vector
// selects are exactly the scalar ones, lane by lane.
inline void ExtendRange(const double* values, std::int64_t n, double& minimum, double& maximum) {
    using Lanes = double __attribute__((vector_size(16)));
    Lanes low0 = {minimum, minimum};
    Lanes low1 = low0;
    Lanes high0 = {maximum, maximum};
    Lanes high1 = high0;
    std::int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Lanes a;
        Lanes b;
        std::memcpy(&a, values + i, sizeof a);
        std::memcpy(&b, values + i + 2, sizeof b);
        low0 = a < low0 ? a : low0;
        high0 = a > high0 ? a : high0;
        low1 = b < low1 ? b : low1;
        high1 = b > high1 ? b : high1;
    }
    double low = minimum;
    double high = maximum;
    for (const double v : {low0[0], low0[1], low1[0], low1[1]}) {
        low = v < low ? v : low;
    }
    for (const double v : {high0[0], high0[1], high1[0], high1[1]}) {
        high = v > high ? v : high;
    }
    for (; i < n; ++i) {
        const double v = values[i];
        low = v < low ? v : low;
        high = v > high ? v : high;
    }
    minimum = low;
    maximum = high;
}

// Keeps the two complex samples of a constellation trace: each pair, the pair counter
// modulo 4 says whether each is replaced by a sample with a lower or a higher I.
class ConstellationKeeper {
public:
    explicit ConstellationKeeper(std::uint32_t seed) : m_counter(seed) {}
    void NextPair() { ++m_counter; }
    void Track(double i, double q) {
        if (!m_started) {
            m_kept[0] = m_kept[1] = {i, q};
            m_started = true;
            return;
        }
        // 0: (min, min), 1: (min, max), 2: (max, max), 3: (max, min).
        const unsigned mode = m_counter % 4;
        const bool firstLow = mode == 0 || mode == 1;
        const bool secondLow = mode == 0 || mode == 3;
        if (firstLow ? i < m_kept[0].i : i > m_kept[0].i) {
            m_kept[0] = {i, q};
        }
        if (secondLow ? i < m_kept[1].i : i > m_kept[1].i) {
            m_kept[1] = {i, q};
        }
    }
    bool Started() const { return m_started; }
    double KeptI(int j) const { return m_kept[j].i; }
    double KeptQ(int j) const { return m_kept[j].q; }

private:
    struct Point {
        double i = 0;
        double q = 0;
    };
    std::uint32_t m_counter;
    bool m_started = false;
    Point m_kept[2];
};

// How many frames each of the 1000 pairs of a channel's traces reads. The accumulator and
// the first pair start at the null value's small positive number, which tips the first
// pair over by a frame; every frame of the window is read once and none beyond it, nor
// beyond the channel's own end (channelFrames): the streams of a packet file need not be
// equally long, and what lies past a stream's end is no sample. The pairs after that end
// repeat the last point.
std::vector<std::int64_t> PairCounts(const TimePlotRequest& r, std::int64_t channelFrames) {
    std::vector<std::int64_t> counts(kTracePairs, 0);
    const double samplesPerPair = r.span / kTracePairs;
    double accumulator = r.nullValue > 0 && r.nullValue < 1 ? r.nullValue : 0.0;
    std::int64_t budget = std::max<std::int64_t>(TruncateToInt64(r.span), r.span > 0 ? 1 : 0);
    budget = std::min(budget, std::max<std::int64_t>(channelFrames - TruncateToInt64(r.offset), 0));
    for (int k = 0; k < kTracePairs; ++k) {
        accumulator += samplesPerPair;
        if (accumulator > 0) {
            std::int64_t count = static_cast<std::int64_t>(std::ceil(accumulator));
            accumulator -= static_cast<double>(count);
            count = std::min(count, budget);
            budget -= count;
            counts[static_cast<std::size_t>(k)] = count;
        }
    }
    return counts;
}

// The columns the pass reads: the scaled values of every channel a trace shows or counts,
// and the raw values of the bit view's channel.
struct PassColumns {
    std::vector<ReadColumn> columns;
    std::vector<int> scaled;  // column of each channel's scaled values, or -1
    int raw = -1;             // column of the bit view's raw values

    PassColumns(const std::vector<TraceJob>& traces, int channels)
        : scaled(static_cast<std::size_t>(std::max(channels, 0)), -1) {
        for (const TraceJob& trace : traces) {
            if (trace.kind == TraceKind::Bit) {
                if (raw < 0) {
                    raw = static_cast<int>(columns.size());
                    columns.push_back({trace.channel, true});
                }
            } else if (scaled[static_cast<std::size_t>(trace.channel)] < 0) {
                scaled[static_cast<std::size_t>(trace.channel)] = static_cast<int>(columns.size());
                columns.push_back({trace.channel, false});
            }
        }
    }
};

// One trace being built: the pair it is in, the extremes so far, its marks.
class TraceBuilder {
public:
    TraceBuilder(const TraceJob& job, const TimePlotRequest& request, TimePlotData& data,
                 const std::vector<std::int64_t>& counts, std::int64_t first)
        : m_job(job),
          m_request(request),
          m_data(data),
          m_counts(counts),
          m_keeper(request.constellationSeed),
          m_index(first - 1),
          m_x0(data.windowStartX),
          m_step(data.windowWidthX * 0.0005),
          m_previous(request.nullValue),
          m_minimum(request.nullValue),
          m_maximum(request.nullValue) {
        const SeamLayout& seams = request.seams;
        m_seams = job.drawn && request.annotateSeams && seams.seamSize > 0;
        m_channelBase = seams.headerBytes + seams.eventHeader + job.channel * seams.sampleBytes;
        // The break is marked on the analysed channel only.
        m_breaks = job.drawn && job.channel == request.analysedChannel && request.breakIndex != 0;
        const auto subset = static_cast<std::size_t>(job.subset) * kTracePoints;
        m_xs = data.x.data() + subset;
        m_ys = data.y.data() + subset;
        if (job.constellation) {
            const auto channel = static_cast<std::size_t>(job.channel) * kTracePoints;
            m_cxs = data.constellationX.data() + channel;
            m_cys = data.constellationY.data() + channel;
        }
        FinishEmptyPairs();
    }

    const TraceJob& Job() const { return m_job; }
    const std::vector<std::int64_t>& Counts() const { return m_counts; }

    // The trace's values of the next frames (i and q: the complex parts, for the
    // constellation), folded into the pairs they belong to.
    void Add(const double* values, const double* i, const double* q, std::int64_t n) {
        std::int64_t at = 0;
        while (at < n && m_pair < kTracePairs) {
            const std::int64_t take = std::min(n - at, m_left);
            Fold(values + at, i != nullptr ? i + at : nullptr, q != nullptr ? q + at : nullptr,
                 take);
            at += take;
            m_left -= take;
            if (m_left == 0) {
                FinishPair();
                FinishEmptyPairs();
            }
        }
    }

    // n frames known only by their block summary, all within the current pair: the same
    // extremes and marks as folding them one by one.
    void AddSummary(const OverviewEntry& entry, std::int64_t n) {
        if (m_job.feedStatistics) {
            m_data.statistics.AddSummary(static_cast<std::uint32_t>(n), entry.minimum,
                                         entry.maximum, entry.sum, entry.sumOfSquares);
        }
        if (m_job.drawn) {
            const std::int64_t at = m_request.breakIndex;
            if (m_breaks && m_pair > 0 && at > m_index && at <= m_index + n) {
                m_marks.push_back({at, " Break " + std::to_string(at), m_x0 + 2.0 * m_pair * m_step,
                                   m_request.breakColor});
            }
            m_minimum = entry.minimum < m_minimum ? entry.minimum : m_minimum;
            m_maximum = entry.maximum > m_maximum ? entry.maximum : m_maximum;
        }
        m_index += n;
        m_left -= n;
        if (m_left == 0) {
            FinishPair();
            FinishEmptyPairs();
        }
    }

    // The read ended early: the pair being built ends with what it has; the rest stays
    // undrawn.
    void Stop() {
        if (m_pair < kTracePairs && m_left < m_counts[static_cast<std::size_t>(m_pair)]) {
            FinishPair();
        }
    }

    std::vector<TimeMark>& Marks() { return m_marks; }

private:
    void Fold(const double* values, const double* i, const double* q, std::int64_t n) {
        if (m_job.feedStatistics) {
            m_data.statistics.AddRange(values, static_cast<std::size_t>(n));
        }
        if (m_job.constellation) {
            for (std::int64_t k = 0; k < n; ++k) {
                m_keeper.Track(i[k], q[k]);
            }
        }
        if (!m_job.drawn) {
            m_index += n;
            return;
        }
        if (m_seams || m_breaks) {
            Mark(n);
        }
        ExtendRange(values, n, m_minimum, m_maximum);
        m_index += n;
    }

    void Mark(std::int64_t n) {
        const double pairX = m_x0 + 2.0 * m_pair * m_step;
        const SeamLayout& seams = m_request.seams;
        const std::int64_t seamSize = m_seams ? seams.seamSize : 1;
        // The byte position of this channel's sample advances by one event per frame, so
        // its remainder modulo the seam size is carried instead of divided out.
        const std::int64_t seamStep = ((seams.eventSize % seamSize) + seamSize) % seamSize;
        const std::int64_t start = m_channelBase + (m_index + 1) * seams.eventSize;
        std::int64_t remainder = ((start % seamSize) + seamSize) % seamSize;
        for (std::int64_t k = 0; k < n; ++k) {
            const std::int64_t at = m_index + 1 + k;
            if (m_seams) {
                if (remainder == 0) {
                    const std::int64_t number = (m_channelBase + at * seams.eventSize) / seamSize;
                    m_marks.push_back(
                        {number, " " + std::to_string(number), pairX, m_request.seamColor});
                }
                remainder += seamStep;
                if (remainder >= seamSize) {
                    remainder -= seamSize;
                }
            }
            if (m_breaks && m_pair > 0 && at == m_request.breakIndex) {
                m_marks.push_back(
                    {at, " Break " + std::to_string(at), pairX, m_request.breakColor});
            }
        }
    }

    void FinishPair() {
        const int k = m_pair;
        if (m_job.drawn) {
            // The extreme nearer to the previous point comes first, so the trace does not
            // cross itself between pairs.
            if (std::fabs(m_minimum - m_previous) > std::fabs(m_maximum - m_previous)) {
                std::swap(m_minimum, m_maximum);
            }
            m_xs[2 * k] = m_x0 + 2.0 * k * m_step;
            m_ys[2 * k] = m_minimum;
            m_xs[2 * k + 1] = m_x0 + (2.0 * k + 1) * m_step;
            m_ys[2 * k + 1] = m_maximum;
            if (m_job.constellation && m_keeper.Started()) {
                for (int j = 0; j < 2; ++j) {
                    const double i = m_keeper.KeptI(j);
                    const double q = m_keeper.KeptQ(j);
                    // Points on the diagonal are what an unwritten I/Q pair looks like.
                    if (std::fabs(i - q) > kConstellationTolerance) {
                        m_cxs[2 * k + j] = i;
                        m_cys[2 * k + j] = q;
                    }
                }
            }
            m_previous = m_minimum = m_maximum = m_ys[2 * k + 1];
        }
        if (m_job.constellation) {
            m_keeper.NextPair();
        }
        ++m_pair;
        m_left = m_pair < kTracePairs ? m_counts[static_cast<std::size_t>(m_pair)] : 0;
    }

    // Pairs that read no frame repeat the previous point.
    void FinishEmptyPairs() {
        while (m_pair < kTracePairs && m_left == 0) {
            FinishPair();
        }
    }

    TraceJob m_job;
    const TimePlotRequest& m_request;
    TimePlotData& m_data;
    const std::vector<std::int64_t>& m_counts;
    ConstellationKeeper m_keeper;
    std::vector<TimeMark> m_marks;
    int m_pair = 0;
    std::int64_t m_left = m_counts.front();
    std::int64_t m_index;
    double m_x0;
    double m_step;
    double m_previous;
    double m_minimum;
    double m_maximum;
    bool m_seams = false;
    bool m_breaks = false;
    std::int64_t m_channelBase = 0;
    double* m_xs = nullptr;
    double* m_ys = nullptr;
    double* m_cxs = nullptr;
    double* m_cys = nullptr;
};

// Folds one block of the read into the traces of group.
void FeedBlock(const FrameBlock& block, std::span<TraceBuilder* const> group,
               const PassColumns& pass, double nullValue, std::vector<double>& values) {
    const auto count = static_cast<std::size_t>(block.Count());
    for (TraceBuilder* builder : group) {
        const TraceJob& job = builder->Job();
        if (job.kind == TraceKind::Bit) {
            const double* raw = block.I(static_cast<std::size_t>(pass.raw)).data();
            values.resize(count);
            for (std::size_t k = 0; k < count; ++k) {
                values[k] = BitValue(raw[k], job.bit);
            }
            builder->Add(values.data(), nullptr, nullptr, block.Count());
            continue;
        }
        const auto column =
            static_cast<std::size_t>(pass.scaled[static_cast<std::size_t>(job.channel)]);
        const double* i = block.I(column).data();
        if (job.kind == TraceKind::Real) {
            builder->Add(i, nullptr, nullptr, block.Count());
            continue;
        }
        const double* q = block.Q(column).data();
        values.resize(count);
        for (std::size_t k = 0; k < count; ++k) {
            values[k] = job.kind == TraceKind::Magnitude ? MagnitudeValue(i[k], q[k], nullValue)
                                                         : PhaseValue(i[k], q[k], nullValue);
        }
        builder->Add(values.data(), i, q, block.Count());
    }
}

// Whether the overview can stand in for the frames of every trace: real traces only (the
// bit view and I/Q traces need each sample), no seam marks (one per seam, found frame by
// frame), and an overview of this layout.
bool UsesOverview(const TimePlotRequest& request, const std::vector<TraceJob>& traces,
                  const FrameReader& reader) {
    if (request.overview == nullptr || request.complex ||
        (request.annotateSeams && request.seams.seamSize > 0) ||
        request.overview->Header().channels != reader.Layout().channels) {
        return false;
    }
    return std::all_of(traces.begin(), traces.end(),
                       [](const TraceJob& t) { return t.kind == TraceKind::Real; });
}

using GroupFeed = std::function<bool(const FrameBlock&, std::span<TraceBuilder* const>)>;

// The pass over the overview: per group of traces whose pairs cover the same frames, each
// pair is split into whole blocks, taken from the overview, and the frames around them,
// read from the data in one read per run of such frames. Returns the frames covered.
ReadResult ReadWithOverview(FrameReader& reader, const OverviewPyramid& overview,
                            std::int64_t first, std::int64_t frames,
                            const std::vector<TraceBuilder*>& builders,
                            std::span<const ReadColumn> columns, const GroupFeed& feed,
                            std::stop_token stop, const ProgressCallback& progress) {
    // Channels whose pairs and overview blocks match share every piece.
    std::vector<std::vector<TraceBuilder*>> groups;
    std::vector<std::pair<const std::vector<std::int64_t>*, std::int64_t>> keys;
    for (TraceBuilder* builder : builders) {
        const std::pair key{&builder->Counts(), overview.CoveredFrames(builder->Job().channel)};
        const auto found = std::find_if(keys.begin(), keys.end(), [&](const auto& k) {
            return *k.first == *key.first && k.second == key.second;
        });
        if (found == keys.end()) {
            keys.push_back(key);
            groups.push_back({builder});
        } else {
            groups[static_cast<std::size_t>(found - keys.begin())].push_back(builder);
        }
    }
    ReadResult result{frames, JobStatus::Complete};
    std::int64_t done = 0;
    std::int64_t total = 0;
    for (const auto& key : keys) {
        total += std::accumulate(key.first->begin(), key.first->end(), std::int64_t{0});
    }
    std::vector<OverviewPiece> pieces;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const std::vector<TraceBuilder*>& group = groups[g];
        const std::int32_t channel = group.front()->Job().channel;
        std::int64_t readFirst = first;
        std::int64_t readCount = 0;
        std::int64_t covered = 0;
        const auto flush = [&] {
            if (readCount == 0) {
                return true;
            }
            const ReadResult read = reader.ReadFrames(
                readFirst, readCount, columns,
                [&](const FrameBlock& block) { return feed(block, group); }, stop);
            covered += read.frames;
            readCount = 0;
            if (read.status != JobStatus::Complete || read.frames == 0) {
                result.status = read.status;
                return false;
            }
            return true;
        };
        std::int64_t at = first;
        bool going = true;
        for (std::size_t k = 0; going && k < keys[g].first->size(); ++k) {
            const std::int64_t count = (*keys[g].first)[k];
            overview.Pieces(channel, at, count, pieces);
            for (const OverviewPiece& piece : pieces) {
                if (piece.level < 0) {
                    if (readCount == 0) {
                        readFirst = piece.first;
                    }
                    readCount += piece.count;
                    continue;
                }
                if (stop.stop_requested()) {
                    result.status = JobStatus::Cancelled;
                    going = false;
                    break;
                }
                if (!(going = flush())) {
                    break;
                }
                const std::int64_t block = piece.first / piece.count;
                for (TraceBuilder* builder : group) {
                    builder->AddSummary(overview.Entry(piece.level, block, builder->Job().channel),
                                        piece.count);
                }
                covered += piece.count;
            }
            at += count;
            if (going && progress && (k % 64 == 63)) {
                progress(done + covered, total);
            }
        }
        going = going && flush();
        done += covered;
        if (!going) {
            result.frames = std::min(result.frames, covered);
            break;
        }
    }
    return result;
}

// The traces of a request, in the order the page has always built them: per channel the
// bit traces of the bit view, then magnitude and phase (complex) or the real trace. A
// trace with nothing to draw and nothing to count is left out.
std::vector<TraceJob> TracesOf(const TimePlotRequest& request) {
    std::vector<TraceJob> traces;
    const int channels = std::max(request.channels, 0);
    const auto add = [&](TraceJob job) {
        if (job.drawn || job.feedStatistics) {
            traces.push_back(job);
        }
    };
    for (int c = 0; c < channels; ++c) {
        const bool drawn = request.ChannelEnabled(c);
        const bool analysedHere = request.gatherStatistics && c == request.analysedChannel;
        if (request.bitView && c == request.bitViewChannel) {
            for (int b = 0; b < request.bits; ++b) {
                add({TraceKind::Bit, c, b, channels + b, true, false, false});
            }
        }
        if (request.complex) {
            add({TraceKind::Magnitude, c, 0, c, drawn, analysedHere, drawn});
            add({TraceKind::Phase, c, 0, channels + c, drawn, false, false});
        } else {
            add({TraceKind::Real, c, 0, c, drawn, analysedHere, false});
        }
    }
    return traces;
}

}  // namespace

double TraceValue(const ComplexSample& sample, TraceKind kind, int bit, double nullValue,
                  bool unsignedValues) {
    const double i = sample.I().GetDouble(unsignedValues);
    switch (kind) {
        case TraceKind::Real:
            return i;
        case TraceKind::Magnitude:
            return MagnitudeValue(i, sample.Q().GetDouble(unsignedValues), nullValue);
        case TraceKind::Phase:
            return PhaseValue(i, sample.Q().GetDouble(unsignedValues), nullValue);
        case TraceKind::Bit:
            return BitValue(i, bit);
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

TimePlotData RunTimePlotPass(FrameReader& reader, const TimePlotRequest& request,
                             std::stop_token stop, const ProgressCallback& progress) {
    TimePlotData data;
    const double nullValue = request.nullValue;
    const int channels = std::max(request.channels, 0);
    data.subsets = request.AmplitudeSubsets();
    data.x.assign(static_cast<std::size_t>(data.subsets) * kTracePoints, nullValue);
    data.y.assign(data.x.size(), nullValue);
    data.constellationSubsets = request.complex ? channels : 0;
    data.constellationX.assign(static_cast<std::size_t>(data.constellationSubsets) * kTracePoints,
                               nullValue);
    data.constellationY.assign(data.constellationX.size(), nullValue);
    data.statistics.SetFullScale(request.statisticsFullScale);

    const double n = request.sampleCount > 0 ? static_cast<double>(request.sampleCount) : 1.0;
    data.windowStartX = request.offset / n * request.extent;
    data.windowWidthX = request.span / n * request.extent;

    std::vector<TraceJob> traces = TracesOf(request);
    // A channel the reader's format does not have cannot be read: its trace stays undrawn.
    std::erase_if(traces, [&](const TraceJob& t) { return t.channel >= reader.Layout().channels; });
    if (traces.empty()) {
        return data;
    }
    // The pairs of each channel's traces, and the frames the longest of them reads.
    std::vector<std::vector<std::int64_t>> counts(static_cast<std::size_t>(channels));
    std::int64_t frames = 0;
    for (const TraceJob& trace : traces) {
        std::vector<std::int64_t>& channel = counts[static_cast<std::size_t>(trace.channel)];
        if (channel.empty()) {
            channel = PairCounts(request, reader.ChannelFrames(trace.channel));
            frames =
                std::max(frames, std::accumulate(channel.begin(), channel.end(), std::int64_t{0}));
        }
    }
    const std::int64_t first = TruncateToInt64(request.offset);
    std::vector<TraceBuilder> builders;
    builders.reserve(traces.size());
    for (const TraceJob& trace : traces) {
        builders.emplace_back(trace, request, data, counts[static_cast<std::size_t>(trace.channel)],
                              first);
    }
    const PassColumns pass(traces, channels);
    std::vector<double> values;

    const auto feed = [&](const FrameBlock& block, std::span<TraceBuilder* const> group) {
        FeedBlock(block, group, pass, nullValue, values);
        return true;
    };
    std::vector<TraceBuilder*> all;
    for (TraceBuilder& builder : builders) {
        all.push_back(&builder);
    }
    const ReadResult read =
        UsesOverview(request, traces, reader)
            ? ReadWithOverview(reader, *request.overview, first, frames, all, pass.columns, feed,
                               stop, progress)
            : reader.ReadFrames(
                  first, frames, pass.columns,
                  [&](const FrameBlock& block) { return feed(block, all); }, stop, progress);
    data.status = read.status;
    // A stop, or data ending before the window does: the pair being built ends with what
    // it has, and nothing is drawn for frames that were not read.
    if (read.frames < frames) {
        for (TraceBuilder& builder : builders) {
            builder.Stop();
        }
    }
    for (TraceBuilder& builder : builders) {
        std::vector<TimeMark>& marks = builder.Marks();
        data.marks.insert(data.marks.end(), std::make_move_iterator(marks.begin()),
                          std::make_move_iterator(marks.end()));
    }
    return data;
}

}  // namespace korvane

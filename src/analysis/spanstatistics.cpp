/*
 * Computes per-channel time-domain statistics over a span from a single frame read. FoldSpan
 * serves both jobs. It sets each accumulator's full scale and works out how many frames each
 * channel wants. It then reads the longest of those counts once and gives each channel only the
 * part of each block it still needs. SpanStatistics returns the accumulators as SampleStatistics,
 * while SpanParts returns each PartAccumulator's part along with the full scale.
 */
#include "analysis/spanstatistics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "datasource/framereader.h"

namespace korvane {

// Scaled data measures its range in dB against the input span; raw data measures it against
// 2^bits, which SetBits derives.
void ApplyTimeDomainFullScale(SampleStatistics& statistics, const ValueScaling& scaling, int bits) {
    if (scaling.Scaled()) {
        statistics.SetFullScale(scaling.inputSpan);
    } else {
        statistics.SetBits(bits);
    }
}

std::int64_t FirstFrame(double offset) {
    // Also false for NaN.
    if (!(offset > 0.0)) {
        return 0;
    }
    // Offsets from 9.2e18 up would overflow the conversion, so they saturate; below that the
    // fraction is truncated, e.g. 3.7 gives frame 3.
    return offset >= 9.2e18 ? std::numeric_limits<std::int64_t>::max()
                            : static_cast<std::int64_t>(offset);
}

std::int64_t SpanFrames(double offset, double span, std::int64_t frames) {
    const std::int64_t first = FirstFrame(offset);
    // The accumulator counts in 32 bits.
    const std::int64_t available =
        std::clamp<std::int64_t>(frames - first, 0, std::numeric_limits<std::uint32_t>::max());
    // "While the count is below the span": a span of 2.5 reads 3 values.
    const double wanted = span > 0.0 ? std::ceil(span) : 0.0;
    // Compared as doubles so that a huge span is never converted. Example: offset 10, span 2.5,
    // 100 frames gives first 10, available 90, wanted 3, so 3 frames.
    return wanted < static_cast<double>(available) ? static_cast<std::int64_t>(wanted) : available;
}

namespace {

// Statistics() gives an accumulator's SampleStatistics.
SampleStatistics& Statistics(SampleStatistics& statistics) {
    // Lets FoldSpan reach the SampleStatistics of either accumulator type to set its full scale.
    return statistics;
}
SampleStatistics& Statistics(PartAccumulator& accumulator) {
    return accumulator.Statistics();
}

// Reads the span once, folding each channel's values into its accumulator.
template <class Accumulator>
JobStatus FoldSpan(FrameReader& reader, const SpanStatisticsRequest& request,
                   std::vector<Accumulator>& accumulators, std::stop_token stop,
                   const ProgressCallback& progress) {
    accumulators.resize(request.channels.size());
    for (Accumulator& accumulator : accumulators) {
        ApplyTimeDomainFullScale(Statistics(accumulator), request.scaling, reader.Layout().bits);
    }
    // Each channel counts up to its own end: the streams of a packet file need not be
    // equally long, and what lies past a stream's end is no sample.
    std::vector<ReadColumn> columns;
    std::vector<std::int64_t> wanted;
    // The read covers the longest wanted count; shorter channels take nothing past their own
    // count.
    std::int64_t frames = 0;
    for (std::int32_t channel : request.channels) {
        columns.push_back({channel, false});
        wanted.push_back(SpanFrames(request.offset, request.span, reader.ChannelFrames(channel)));
        frames = std::max(frames, wanted.back());
    }
    const std::int64_t first = FirstFrame(request.offset);
    const ReadResult read = reader.ReadFrames(
        first, frames, columns,
        [&](const FrameBlock& block) {
            // Frames of this read before the block. A channel takes only what it still wants, e.g.
            // wanted 5, done 4, block of 8 takes 1, and later blocks take 0.
            const std::int64_t done = block.First() - first;
            for (std::size_t c = 0; c < accumulators.size(); ++c) {
                const std::int64_t take =
                    std::clamp<std::int64_t>(wanted[c] - done, 0, block.Count());
                accumulators[c].AddRange(block.I(c).data(), static_cast<std::size_t>(take));
            }
            return true;
        },
        stop, progress);
    return read.status;
}

}  // namespace

SpanStatisticsResult SpanStatistics(FrameReader& reader, const SpanStatisticsRequest& request,
                                    std::stop_token stop, const ProgressCallback& progress) {
    SpanStatisticsResult result;
    result.status = FoldSpan(reader, request, result.channels, stop, progress);
    return result;
}

SpanPartsResult SpanParts(FrameReader& reader, const SpanStatisticsRequest& request,
                          std::stop_token stop, const ProgressCallback& progress) {
    std::vector<PartAccumulator> accumulators;
    SpanPartsResult result;
    result.status = FoldSpan(reader, request, accumulators, stop, progress);
    // A separate accumulator set the same way yields the full scale the per-channel accumulators
    // got.
    SampleStatistics scale;
    ApplyTimeDomainFullScale(scale, request.scaling, reader.Layout().bits);
    result.fullScale = scale.FullScale();
    // Parts are collected whatever the status; a stopped read still returns what was folded so
    // far.
    for (const PartAccumulator& accumulator : accumulators) {
        result.channels.push_back(accumulator.Part());
    }
    return result;
}

}  // namespace korvane

#pragma once
// Time-domain statistics of a span, as the statistics strip and the summary grid show
// them: minimum, maximum, delta, mean, deviation and range in dB, for any number of
// channels from one read of the span.

#include <cstdint>
#include <stop_token>
#include <vector>

#include "analysis/mergeablestatistics.h"
#include "analysis/samplestatistics.h"
#include "analysis/valuescaling.h"
#include "datasource/job.h"

namespace korvane {

class FrameReader;

// Index of the first frame for an offset setting: offsets are doubles that may hold a
// fraction (the scroll bar's thumb); negative ones start at 0.
std::int64_t FirstFrame(double offset);

// The frames a span reads: `span` frames from `offset` (a fractional span counts its last
// partial frame), stopping at the end of the data rather than counting what a read beyond
// it would yield, and at most what the accumulator can count.
std::int64_t SpanFrames(double offset, double span, std::int64_t frames);

struct SpanStatisticsRequest {
    double offset = 0.0;
    double span = 0.0;
    std::vector<std::int32_t> channels;
    ValueScaling scaling;  // chooses the full scale of the range in dB
};

struct SpanStatisticsResult {
    // One per requested channel, in the request's order, with the time-domain full scale.
    std::vector<SampleStatistics> channels;
    JobStatus status = JobStatus::Complete;
};

// The job: the statistics of the values of each channel over the span, in one read.
// Unsigned data is read as unsigned.
SpanStatisticsResult SpanStatistics(FrameReader& reader, const SpanStatisticsRequest& request,
                                    std::stop_token stop = {},
                                    const ProgressCallback& progress = {});

struct SpanPartsResult {
    // One per requested channel, in the request's order: what a merge with the parts of
    // the neighbouring spans needs.
    std::vector<StatisticsPart> channels;
    double fullScale = 256.0;  // of the range in dB, as SpanStatistics sets it
    JobStatus status = JobStatus::Complete;
};

// The same read, for a partial result: each channel's part instead of its statistics.
SpanPartsResult SpanParts(FrameReader& reader, const SpanStatisticsRequest& request,
                          std::stop_token stop = {}, const ProgressCallback& progress = {});

}  // namespace korvane

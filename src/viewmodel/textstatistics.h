#pragma once
// The statistics strip's figures for the Text page: the values of the analysed channel in
// the rows on screen (its I or its Q part), read in one pass as a job.

#include <cstdint>
#include <stop_token>

#include "analysis/samplestatistics.h"
#include "analysis/valuescaling.h"
#include "datasource/job.h"

namespace korvane {

class FrameReader;

struct TextStatisticsRequest {
    std::int64_t first = 0;
    std::int64_t count = 0;  // the page: cells on screen
    std::int32_t channel = 0;
    bool imaginary = false;  // the Q part of complex data
    ValueScaling scaling;    // chooses the full scale of the range in dB
};

struct TextStatisticsResult {
    SampleStatistics statistics;
    JobStatus status = JobStatus::Complete;
};

// The statistics of the values shown, with the time-domain full scale. What lies past
// the end of the channel is no value and is not counted.
TextStatisticsResult TextStatistics(FrameReader& reader, const TextStatisticsRequest& request,
                                    std::stop_token stop = {},
                                    const ProgressCallback& progress = {});

}  // namespace korvane

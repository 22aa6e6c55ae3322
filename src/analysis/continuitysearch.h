#pragma once
// The continuity searches: from a sample onwards, the next jump between neighbouring
// samples of at least a threshold (a discontinuity), or the next pair of equal neighbours
// smaller than the threshold in magnitude (a duplicate), in one pass of the bulk read.

#include <cstdint>
#include <stop_token>

#include "datasource/job.h"

namespace korvane {

class FrameReader;

enum class ContinuityTest { Discontinuity, Duplicate };

// Whether the pair (previous, current) ends the search; threshold is a magnitude (>= 0).
// A NaN beside a number is a discontinuity, two NaNs are none; NaNs never duplicate.
bool ContinuityHit(ContinuityTest test, double threshold, double previous, double current);

struct ContinuitySearchRequest {
    ContinuityTest test = ContinuityTest::Discontinuity;
    std::int32_t channel = 0;
    double threshold = 100.0;  // its magnitude is used
    std::int64_t start = 0;    // the first sample compared with its successor
};

struct ContinuitySearchResult {
    // found: the later sample of the pair that ended the search. Cancelled: the last sample
    // compared (start when none was). Otherwise where the search ran out: the channel's
    // frame count, and never less than start + 1.
    std::int64_t index = 0;
    bool found = false;
    // Cancelled: stopped before a hit; Failed: the data could not be read.
    JobStatus status = JobStatus::Complete;
};

// The job: compares the values of the channel (the I part of complex data, scaled as the
// data set scales) pair by pair from request.start to the channel's last sample. Progress
// is reported as (frames read from start, frames from start to the end).
ContinuitySearchResult FindNextContinuityBreak(FrameReader& reader,
                                               const ContinuitySearchRequest& request,
                                               std::stop_token stop = {},
                                               const ProgressCallback& progress = {});

}  // namespace korvane

#pragma once
// The search for the next frame whose quality figure fails a criterion: frame after frame
// from the current offset, one leap apart, measured as the Frequency page measures the
// analysed channel, until one fails, the data ends or the caller asks to stop.

#include <cstdint>
#include <stop_token>

#include "analysis/frequencyanalysis.h"
#include "datasource/job.h"

namespace korvane {

class AdcStats;
class FrameReader;

// "Criteria": the figure tested.
enum class Criterion : std::int32_t { Snr = 0, Sinad = 1, Enob = 2, Sfdr = 3, Thd = 4 };
// A stored number outside the list tests S/N.
Criterion CriterionOf(std::int32_t stored);

// A frame fails when its S/N, SINAD, ENOB or SFDR is below the threshold, or its THD
// (percent) above it.
bool FrameFailsCriterion(Criterion criterion, double threshold, const AdcFigures& figures);

// The page's analyser configuration without averaging and with a scale of 1 (the figures
// are ratios). Exclusion ranges are left as they are: the caller copies the page's.
void ConfigureCriteriaAnalyser(AdcStats& analyser, const FrequencyOptions& options);

struct CriteriaSearchRequest {
    FrequencyOptions options;  // the page's analysis; options.offset is where the search stands
    std::int32_t channel = 0;  // the analysed channel
    Criterion criterion = Criterion::Snr;
    double threshold = 75.0;
    double leap = 1.0;  // frames from one examined frame to the next
};

struct CriteriaSearchResult {
    double offset = 0.0;  // the failing frame, or the last one examined
    bool found = false;   // a frame failed
    std::int64_t frames = 0;
    // Cancelled: stopped before a frame failed; Failed: the data could not be read.
    JobStatus status = JobStatus::Complete;
};

// The job: configures the analyser, then examines the channel in frames of N samples,
// starting one frame after options.offset and moving by leap frames, as long as a whole
// frame fits in the data. Without any frame examined the offset stays options.offset.
// Progress is reported after each frame as (the next frame's first sample, frames of data).
CriteriaSearchResult FindNextCriteriaViolation(AdcStats& analyser, FrameReader& reader,
                                               const CriteriaSearchRequest& request,
                                               std::stop_token stop = {},
                                               const ProgressCallback& progress = {});

}  // namespace korvane

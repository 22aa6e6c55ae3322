#pragma once
// The search for the next frame whose quality figure fails a criterion: frame after frame
// from the current offset, one leap apart, measured as the Frequency page measures the
// analysed channel, until one fails, the data ends or the caller asks to stop.

#include <cstdint>
#include <functional>

#include "analysis/frequencyanalysis.h"

namespace korvane {

class AdcStats;
class DataSet;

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

struct CriteriaSearchResult {
    double offset = 0.0;   // the failing frame, or the last one examined
    bool found = false;    // a frame failed
    bool stopped = false;  // the caller stopped the search
    std::int64_t frames = 0;
};

// Called after each frame with the offset of the next one; returning true stops the
// search. The page lets pending events through here and watches Ctrl and Escape.
using CriteriaSearchPoll = std::function<bool(double nextOffset)>;

// Configures the analyser, then examines the data set's current channel in frames of N
// samples, starting one frame after options.offset and moving by leap frames, as long as a
// whole frame fits in the data. Without any frame examined the offset stays
// options.offset. The data set's position is left after the last frame read.
CriteriaSearchResult FindNextCriteriaViolation(AdcStats& analyser, DataSet& data,
                                               const FrequencyOptions& options, Criterion criterion,
                                               double threshold, double leap,
                                               const CriteriaSearchPoll& poll = {});

}  // namespace korvane
